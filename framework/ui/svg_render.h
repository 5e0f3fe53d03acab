#pragma once
// SVG pictures rendered to image-file bytes (librsvg, then stb_image_write). Any thread.

#include "framework/core/byte_buffer.h"
#include "framework/core/colour.h"

inline constexpr int kImageFormatPng = 0;
inline constexpr int kImageFormatBmp = 1;
inline constexpr int kImageFormatTga = 2;

// Renders the SVG at width x height pixels (its aspect ratio kept, centred) and encodes it as
// PNG (0), BMP (1) or TGA (2). A background of 0 leaves the picture transparent; any other value
// is an opaque COLORREF (-1 and 0xFFFFFF both white) filled beneath it. Empty bytes when the
// source is not an SVG, the size is not positive or the format unknown. References to other
// files are never loaded.
ByteBuffer RenderSvgToImage(const ByteBuffer& svg, int width, int height, ColorRef background, int format);

// Opens the renderer's library on a thread of its own, so that a program that draws pictures
// soon after its start need not wait for the loading then. A render meanwhile waits for it.
void OpenSvgRendererInBackground();
