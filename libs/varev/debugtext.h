// varev debugtext: 8x8 bitmap text for diagnostics, drawn through gfx.
//
// Use: sdtx_setup() after sg_setup(). Per frame: sdtx_canvas(w, h) to choose
// the virtual canvas (text cells are 8x8 canvas units, the canvas is
// stretched over the pass), then sdtx_pos / sdtx_color* / sdtx_puts /
// sdtx_printf, and sdtx_draw() inside a gfx pass, which submits and empties
// what was recorded. Control characters: '\n' starts a new line at the origin
// column, '\r' returns to the origin column, '\t' advances to the next tab
// stop; other codes below 32 are skipped.
#pragma once

#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>

#include "libs/varev/gfx.h"
#include "libs/varev/log.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SDTX_MAX_FONTS = 8 };

// 8 bytes per glyph, one byte per row from the top, bit 7 = leftmost pixel.
typedef struct sdtx_font_desc {
    sg_range data;
    uint8_t first_char;
    uint8_t last_char;
} sdtx_font_desc;

typedef struct sdtx_context_desc {
    int char_buf_size;    // characters per frame; 0: 4096
    float canvas_width;   // 0: 640
    float canvas_height;  // 0: 400
    int tab_width;        // 0: 4
    sg_pixel_format color_format; // DEFAULT: gfx environment default
    sg_pixel_format depth_format; // DEFAULT: gfx environment default
    int sample_count;             // 0: gfx environment default
} sdtx_context_desc;

typedef struct sdtx_desc {
    int printf_buf_size; // 0: 4096
    sdtx_font_desc fonts[SDTX_MAX_FONTS];
    sdtx_context_desc context;
    varev_logger logger;
} sdtx_desc;

// varev's built-in 8x8 font (printable ASCII), drawn for this library in the
// plain style of 1980s home-computer character ROMs.
sdtx_font_desc sdtx_font_kc854(void);

void sdtx_setup(const sdtx_desc* desc);
void sdtx_shutdown(void);

void sdtx_font(int font_index);
void sdtx_canvas(float w, float h);
void sdtx_origin(float x, float y); // in character cells
void sdtx_home(void);
void sdtx_pos(float x, float y);    // in character cells, relative to the origin
void sdtx_pos_x(float x);
void sdtx_pos_y(float y);
void sdtx_move(float dx, float dy);
void sdtx_move_x(float dx);
void sdtx_move_y(float dy);
void sdtx_crlf(void);
void sdtx_color3b(uint8_t r, uint8_t g, uint8_t b);
void sdtx_color3f(float r, float g, float b);
void sdtx_color4b(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void sdtx_color4f(float r, float g, float b, float a);
void sdtx_color1i(uint32_t rgba); // 0xRRGGBBAA
void sdtx_putc(char c);
void sdtx_puts(const char* str);
void sdtx_putr(const char* str, int len);
int sdtx_printf(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int sdtx_vprintf(const char* fmt, va_list args);
void sdtx_draw(void);

#ifdef __cplusplus
}
#endif
