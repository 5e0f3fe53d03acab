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

// Starts drawing the picture on the renderer's own thread. The same request made later through
// RenderSvgToImage, on any thread, takes that result (waiting for it if need be) instead of
// drawing again. For pictures a program knows it will need soon: the asking thread goes on
// meanwhile, and the renderer's thread alone pays the text layout's first use.
void RenderSvgToImageAhead(const ByteBuffer& svg, int width, int height, ColorRef background, int format);
// How many pictures asked ahead no render has taken yet (at most 32: the oldest go first).
size_t CountPicturesAskedAhead();

// Finishes the picture being drawn on the renderer's thread and drops the rest: pictures asked
// ahead and not yet drawn, and renders waited for, come back empty, and nothing is drawn there
// afterwards. A window program calls it before its application object ends, since the text layout
// beneath the renderer uses the font configuration that the toolkit releases then; the thread
// stays, idle. A program that never calls it has it done at its end (atexit). Any thread but the
// renderer's own; it waits for the picture in hand.
void FinishSvgRendering();

// Opens the renderer's library on the renderer's own thread, so that a program that draws pictures
// soon after its start need not wait for the loading then. A render meanwhile waits for it.
void OpenSvgRendererInBackground();
