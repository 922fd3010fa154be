// The system's DICOM identity: one UID root, fixed once, under which every UID that the
// program makes or declares begins. The root is a "2.25." UID derived from a UUID, so it needs
// no registration and cannot collide with another organisation's root.
#pragma once

namespace platform {

#define ZR_DICOM_UID_ROOT "2.25.48106416528555051651181231980507590359"

// The root itself (43 characters; a UID has at most 64).
inline constexpr char kDicomUidRoot[] = ZR_DICOM_UID_ROOT;

// Implementation Class UID written into the meta header of every file the program writes.
inline constexpr char kImplementationClassUid[] = ZR_DICOM_UID_ROOT ".1.0.0.0.1";
// Implementation Version Name written beside it.
inline constexpr char kImplementationVersionName[] = "KLVORO_DCM_0.3.6";

// Prefixes of the instance and series UIDs the program creates.
inline constexpr char kInstanceUidPrefix[] = ZR_DICOM_UID_ROOT ".1.1.4";
inline constexpr char kSeriesUidPrefix[] = ZR_DICOM_UID_ROOT ".1.1.3";

// The maker's private wavelet transfer syntax: little endian, implicit VR, encapsulated pixel
// data that only the external wavelet decoder can decompress.
inline constexpr char kWaveletTransferSyntaxUid[] = ZR_DICOM_UID_ROOT ".10008.1.2.4.1999";
inline constexpr char kWaveletTransferSyntaxName[] = "QN Proprietary Wavelet Transfer Syntax";

} // namespace platform
