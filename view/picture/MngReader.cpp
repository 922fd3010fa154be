// MNG and JNG pictures through libmng: the first frame, as 24 bits.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdio.h> // libmng includes jpeglib.h, which needs FILE declared

#include <libmng.h>

#include "view/picture/DIVPicture.h"
#include "view/picture/PictureReaders.h"

namespace picture {
namespace {

struct Session {
    const std::vector<std::uint8_t>* data = nullptr;
    std::size_t position = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> canvas; // blue, green, red per pixel, top row first
    bool drawn = false;
};

Session& SessionOf(mng_handle handle) {
    return *static_cast<Session*>(mng_get_userdata(handle));
}

// What libmng holds on this thread; its allocator has no handle to reach the session by.
// libmng sizes its image objects from the chunks' own width and height, which may be far
// beyond the picture limits (a 4 GiB calloc from an IHDR inside a few hundred bytes): it gets
// at most kMaxReaderBytes in all, and an allocation beyond that fails as libmng's own
// "out of memory".
thread_local std::size_t t_mngHeld = 0;

mng_ptr MNG_DECL Allocate(mng_size_t size) {
    constexpr auto kBudget = static_cast<std::size_t>(DIVPicture::kMaxReaderBytes);
    if (size > kBudget - t_mngHeld) {
        return nullptr;
    }
    void* pointer = std::calloc(1, size);
    if (pointer) {
        t_mngHeld += size;
    }
    return pointer;
}
void MNG_DECL Free(mng_ptr pointer, mng_size_t size) {
    if (pointer) {
        t_mngHeld -= std::min<std::size_t>(size, t_mngHeld);
    }
    std::free(pointer);
}
mng_bool MNG_DECL OpenStream(mng_handle) {
    return MNG_TRUE;
}
mng_bool MNG_DECL CloseStream(mng_handle) {
    return MNG_TRUE;
}

mng_bool MNG_DECL ReadData(mng_handle handle, mng_ptr buffer, mng_uint32 size, mng_uint32p read) {
    Session& session = SessionOf(handle);
    const std::size_t left = session.data->size() - session.position;
    const std::size_t n = size < left ? size : left;
    std::memcpy(buffer, session.data->data() + session.position, n);
    session.position += n;
    *read = static_cast<mng_uint32>(n);
    return MNG_TRUE;
}

mng_bool MNG_DECL ProcessHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
    Session& session = SessionOf(handle);
    if (width < 1 || height < 1 || width > DIVPicture::kMaxSide || height > DIVPicture::kMaxSide ||
        static_cast<long long>(width) * height > DIVPicture::kMaxPixels) {
        return MNG_FALSE;
    }
    session.width = width;
    session.height = height;
    session.canvas.assign(std::size_t{width} * height * 3, 0);
    return mng_set_canvasstyle(handle, MNG_CANVAS_BGR8) == MNG_NOERROR ? MNG_TRUE : MNG_FALSE;
}

mng_ptr MNG_DECL CanvasLine(mng_handle handle, mng_uint32 line) {
    Session& session = SessionOf(handle);
    if (line >= session.height) {
        return nullptr;
    }
    return session.canvas.data() + std::size_t{line} * session.width * 3;
}

mng_bool MNG_DECL Refresh(mng_handle handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) {
    SessionOf(handle).drawn = true;
    return MNG_TRUE;
}

mng_uint32 MNG_DECL TickCount(mng_handle) {
    return 0;
}
// The first frame is all we show: the animation is never resumed.
mng_bool MNG_DECL SetTimer(mng_handle, mng_uint32) {
    return MNG_TRUE;
}

} // namespace

bool ReadMng(const std::vector<std::uint8_t>& file, DIVPicture& picture) {
    picture.Destroy();
    Session session;
    session.data = &file;
    t_mngHeld = 0;
    mng_handle handle = mng_initialize(&session, Allocate, Free, MNG_NULL);
    if (!handle) {
        return false;
    }
    const bool set = mng_setcb_openstream(handle, OpenStream) == MNG_NOERROR &&
                     mng_setcb_closestream(handle, CloseStream) == MNG_NOERROR &&
                     mng_setcb_readdata(handle, ReadData) == MNG_NOERROR &&
                     mng_setcb_processheader(handle, ProcessHeader) == MNG_NOERROR &&
                     mng_setcb_getcanvasline(handle, CanvasLine) == MNG_NOERROR &&
                     mng_setcb_refresh(handle, Refresh) == MNG_NOERROR &&
                     mng_setcb_gettickcount(handle, TickCount) == MNG_NOERROR &&
                     mng_setcb_settimer(handle, SetTimer) == MNG_NOERROR;
    const mng_retcode result = set ? mng_readdisplay(handle) : MNG_FUNCTIONINVALID;
    mng_cleanup(&handle);
    t_mngHeld = 0;
    if ((result != MNG_NOERROR && result != MNG_NEEDTIMERWAIT) || !session.drawn ||
        !picture.Create(static_cast<int>(session.width), static_cast<int>(session.height), 24, 0)) {
        return false;
    }
    const std::size_t rowBytes = std::size_t{session.width} * 3;
    for (std::uint32_t y = 0; y < session.height; ++y) {
        std::memcpy(picture.GetBits(static_cast<int>(session.height - 1 - y)),
                    session.canvas.data() + rowBytes * y, rowBytes);
    }
    return true;
}

} // namespace picture
