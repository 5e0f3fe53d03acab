#include "framework/ui/svg_render.h"

// stb_image_write is compiled here, once.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "framework/system/shared_library.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <condition_variable>
#include <cstdlib>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {
// librsvg (and through it cairo and GLib's object and stream functions) is opened on the first
// picture drawn (see shared_library.h).
#define CF_SVG_FUNCTIONS(X) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_get_data) \
    X(cairo_image_surface_get_stride) \
    X(cairo_paint) \
    X(cairo_set_source_rgb) \
    X(cairo_surface_destroy) \
    X(cairo_surface_flush) \
    X(cairo_surface_status) \
    X(g_error_free) \
    X(g_memory_input_stream_new_from_data) \
    X(g_object_unref) \
    X(rsvg_handle_new_from_stream_sync) \
    X(rsvg_handle_render_document)

struct SvgFunctions {
    CF_SVG_FUNCTIONS(CF_LIBRARY_FUNCTION_POINTER)
};

const SvgFunctions* LoadSvgLibrary()
{
    return LoadLibraryFunctions<SvgFunctions>(
        "librsvg-2.so.2", [](SharedLibrary& library, SvgFunctions& table) { return CF_SVG_FUNCTIONS(CF_LIBRARY_FIND_FUNCTION) true; });
}

// The functions of a library already opened: only a render that found it calls them.
const SvgFunctions& Svg() { return *LoadSvgLibrary(); }

struct HandleRelease {
    void operator()(RsvgHandle* handle) const { Svg().g_object_unref(handle); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { Svg().cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* context) const { Svg().cairo_destroy(context); }
};

std::unique_ptr<RsvgHandle, HandleRelease> ParseSvg(const ByteBuffer& svg)
{
    // No base file: librsvg then refuses every reference to another file or address.
    GInputStream* stream = Svg().g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr);
    GError* error = nullptr;
    RsvgHandle* handle = Svg().rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    Svg().g_object_unref(stream);
    if (error != nullptr)
        Svg().g_error_free(error);
    return std::unique_ptr<RsvgHandle, HandleRelease>(handle);
}

// Cairo's premultiplied native-endian ARGB to straight RGBA bytes.
std::vector<uint8_t> StraightRgba(cairo_surface_t* surface, int width, int height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const unsigned char* data = Svg().cairo_image_surface_get_data(surface);
    const int stride = Svg().cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = row[x];
            const uint32_t alpha = pixel >> 24;
            uint8_t* out = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            const auto unpremultiply = [alpha](uint32_t channel) -> uint8_t {
                return alpha == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
            };
            out[0] = unpremultiply((pixel >> 16) & 0xFF);
            out[1] = unpremultiply((pixel >> 8) & 0xFF);
            out[2] = unpremultiply(pixel & 0xFF);
            out[3] = static_cast<uint8_t>(alpha);
        }
    }
    return rgba;
}

void AppendBytes(void* context, void* data, int size)
{
    static_cast<ByteBuffer*>(context)->Append(data, static_cast<size_t>(size));
}

ByteBuffer RenderNow(const ByteBuffer& svg, int width, int height, ColorRef background, int format)
{
    constexpr int kLargestSide = 16384;
    if (svg.empty() || width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return {};
    if (format != kImageFormatPng && format != kImageFormatBmp && format != kImageFormatTga)
        return {};
    if (svg.size() > static_cast<size_t>(std::numeric_limits<gssize>::max()))
        return {};
    if (LoadSvgLibrary() == nullptr)
        return {};
    const auto handle = ParseSvg(svg);
    if (!handle)
        return {};
    const std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(Svg().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (Svg().cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    const std::unique_ptr<cairo_t, ContextRelease> context(Svg().cairo_create(surface.get()));
    if (background != 0) {
        const ColorRef plain = ResolveColour(background);
        Svg().cairo_set_source_rgb(context.get(), RedOf(plain) / 255.0, GreenOf(plain) / 255.0, BlueOf(plain) / 255.0);
        Svg().cairo_paint(context.get());
    }
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* error = nullptr;
    const bool drawn = Svg().rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error);
    if (error != nullptr)
        Svg().g_error_free(error);
    if (!drawn)
        return {};
    Svg().cairo_surface_flush(surface.get());
    const std::vector<uint8_t> rgba = StraightRgba(surface.get(), width, height);
    ByteBuffer out;
    int written = 0;
    if (format == kImageFormatPng)
        written = stbi_write_png_to_func(AppendBytes, &out, width, height, 4, rgba.data(), width * 4);
    else if (format == kImageFormatBmp)
        written = stbi_write_bmp_to_func(AppendBytes, &out, width, height, 4, rgba.data());
    else
        written = stbi_write_tga_to_func(AppendBytes, &out, width, height, 4, rgba.data());
    return written ? out : ByteBuffer();
}

// The renderer's own thread: it opens the library and draws every picture, those asked for
// ahead and those a caller waits for. One thread for all of them: librsvg and the text libraries
// beneath it are then never used by two threads at once, and their first use (the text layout's
// costs tens of milliseconds, again in each thread that lays out text) is paid once.
struct PictureAskedAhead {
    ByteBuffer svg;
    int width, height;
    ColorRef background;
    int format;
    std::shared_future<ByteBuffer> bytes;
};

struct RendererThread {
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    std::deque<PictureAskedAhead> askedAhead; // oldest first
    std::thread::id id;
    bool started = false;
    bool stopping = false;
    bool busy = false; // a job runs
};

// Never destroyed: a caller may still ask for a picture while the program ends.
RendererThread& Renderer()
{
    static auto* renderer = new RendererThread;
    return *renderer;
}

void RendererLoop(RendererThread& renderer)
{
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock wait(renderer.lock);
            renderer.busy = false;
            renderer.idle.notify_all();
            renderer.wake.wait(wait, [&] { return !renderer.jobs.empty(); });
            next = std::move(renderer.jobs.front());
            renderer.jobs.pop_front();
            renderer.busy = true;
        }
        next();
    }
}

// Queues job on the renderer's thread (first in line when someone waits for it); false when the
// program is ending and nothing runs there any more.
bool RunOnRendererThread(std::function<void()> job, bool waitedFor = false)
{
    RendererThread& renderer = Renderer();
    std::lock_guard guard(renderer.lock);
    if (renderer.stopping)
        return false;
    if (waitedFor)
        renderer.jobs.push_front(std::move(job));
    else
        renderer.jobs.push_back(std::move(job));
    if (!renderer.started) {
        renderer.started = true;
        std::thread thread(RendererLoop, std::ref(renderer));
        renderer.id = thread.get_id();
        thread.detach();
        std::atexit(FinishSvgRendering);
    }
    renderer.wake.notify_one();
    return true;
}

bool OnRendererThread()
{
    RendererThread& renderer = Renderer();
    std::lock_guard guard(renderer.lock);
    return renderer.started && renderer.id == std::this_thread::get_id();
}

// The result of an equal request asked ahead, taken out of the list (each serves one render).
std::optional<std::shared_future<ByteBuffer>> TakeAskedAhead(const ByteBuffer& svg, int width, int height, ColorRef background, int format)
{
    RendererThread& renderer = Renderer();
    std::lock_guard guard(renderer.lock);
    for (auto it = renderer.askedAhead.begin(); it != renderer.askedAhead.end(); ++it) {
        if (it->width == width && it->height == height && it->background == background && it->format == format && it->svg == svg) {
            std::shared_future<ByteBuffer> bytes = std::move(it->bytes);
            renderer.askedAhead.erase(it);
            return bytes;
        }
    }
    return std::nullopt;
}

// Queues a render on the renderer's thread; its bytes come in the future, which is empty when
// the program is ending and nothing runs there any more.
std::shared_future<ByteBuffer> QueueRender(std::function<ByteBuffer()> render, bool waitedFor)
{
    auto task = std::make_shared<std::packaged_task<ByteBuffer()>>(std::move(render));
    std::shared_future<ByteBuffer> bytes = task->get_future().share();
    if (!RunOnRendererThread([task] { (*task)(); }, waitedFor))
        return {};
    return bytes;
}

// The bytes of a picture drawn on the renderer's thread; empty when it was dropped at the end.
ByteBuffer Await(const std::shared_future<ByteBuffer>& bytes)
{
    try {
        return bytes.get();
    } catch (const std::future_error&) {
        return {};
    }
}
} // namespace

ByteBuffer RenderSvgToImage(const ByteBuffer& svg, int width, int height, ColorRef background, int format)
{
    if (auto ahead = TakeAskedAhead(svg, width, height, background, format))
        return Await(*ahead);
    if (OnRendererThread())
        return RenderNow(svg, width, height, background, format);
    // The caller waits meanwhile, so the render may read its arguments where they are.
    const std::shared_future<ByteBuffer> bytes =
        QueueRender([&svg, width, height, background, format] { return RenderNow(svg, width, height, background, format); }, true);
    return bytes.valid() ? Await(bytes) : ByteBuffer();
}

void RenderSvgToImageAhead(const ByteBuffer& svg, int width, int height, ColorRef background, int format)
{
    // A few pictures asked ahead are never drawn by their asker (a window closed before it was
    // shown); the oldest go, so that the list stays short.
    constexpr size_t kMostAskedAhead = 32;
    std::shared_future<ByteBuffer> bytes =
        QueueRender([svg, width, height, background, format] { return RenderNow(svg, width, height, background, format); }, false);
    if (!bytes.valid())
        return;
    RendererThread& renderer = Renderer();
    std::lock_guard guard(renderer.lock);
    renderer.askedAhead.push_back(PictureAskedAhead{svg, width, height, background, format, std::move(bytes)});
    if (renderer.askedAhead.size() > kMostAskedAhead)
        renderer.askedAhead.pop_front();
}

size_t CountPicturesAskedAhead()
{
    RendererThread& renderer = Renderer();
    std::lock_guard guard(renderer.lock);
    return renderer.askedAhead.size();
}

// The thread itself stays, waiting: were it to end, the text library's per-thread state would be
// torn down against a font configuration that the toolkit has released already.
void FinishSvgRendering()
{
    RendererThread& renderer = Renderer();
    std::unique_lock wait(renderer.lock);
    renderer.stopping = true;
    renderer.jobs.clear(); // their renders' waiters see a broken promise: empty bytes
    // Asked from a picture's own drawing (nothing does so), it would wait for itself.
    if (renderer.started && renderer.id == std::this_thread::get_id())
        return;
    renderer.idle.wait(wait, [&] { return !renderer.busy; });
}

void OpenSvgRendererInBackground()
{
    RunOnRendererThread([] { (void)LoadSvgLibrary(); });
}
