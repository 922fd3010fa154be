// Registration of the image decoders with the DICOM toolkit's codec list: its JPEG decoders
// and our own JPEG 2000 lossless decoder. Nothing else is registered, so RLE, JPEG-LS and lossy
// JPEG 2000 images fail in the toolkit for want of a codec.
//
// Both calls run on the user-interface thread at start-up and shut-down, when nothing decodes.
#pragma once

// Registers the decoders once; later calls do nothing. Failures are silent: a decoder that
// cannot be created or registered is left out.
void DIVRegisterDecoders();

// Deregisters and frees the decoders; does nothing when none are registered.
void DIVUnregisterDecoders();

// Whether the decoders are registered now.
bool DIVDecodersRegistered();
