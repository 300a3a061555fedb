// Draws the light, horizontally brushed steel texture of the light theme's panels and writes it as a
// 350 x 350 JPEG (3 colour components). Run at build time; the picture is the same on every run.
// Usage: make_steel_texture <output.jpg>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h> // needs size_t and FILE declared first

namespace
{
constexpr int size = 350;

// A small deterministic generator (the same picture on every machine).
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }

private:
    std::uint32_t state;
};

// Brightness per pixel: a light base, streaks that run along each row (noise smoothed over a long
// horizontal window, wrapping so that the texture tiles), a slow variation between rows and a
// little fine grain.
std::vector<float> brushedSteel()
{
    Noise noise(0x5eed1234u);
    std::vector<float> picture(static_cast<std::size_t>(size) * size);
    std::vector<float> row(size);
    float rowShade = 0.0f;
    for (int y = 0; y < size; ++y)
    {
        rowShade = 0.9f * rowShade + 0.1f * noise.next();
        for (float& value : row)
            value = noise.next();
        for (int x = 0; x < size; ++x)
        {
            float streak = 0.0f;
            constexpr int window = 24;
            for (int k = -window; k <= window; ++k)
                streak += row[static_cast<std::size_t>((x + k + size) % size)];
            streak /= std::sqrt(static_cast<float>(2 * window + 1));
            const float grain = 0.25f * noise.next();
            picture[static_cast<std::size_t>(y) * size + x] = 214.0f + 9.0f * streak + 14.0f * rowShade + 3.0f * grain;
        }
    }
    return picture;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.jpg>\n", argv[0]);
        return 2;
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }

    const std::vector<float> picture = brushedSteel();
    std::vector<JSAMPLE> line(static_cast<std::size_t>(size) * 3);

    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = size;
    info.image_height = size;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 70, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float grey = std::clamp(picture[static_cast<std::size_t>(y) * size + x], 0.0f, 255.0f);
            // A faint blue cast, as steel under daylight.
            line[static_cast<std::size_t>(x) * 3 + 0] = static_cast<JSAMPLE>(grey - 3.0f);
            line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<JSAMPLE>(grey - 1.0f);
            line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<JSAMPLE>(std::min(grey + 2.0f, 255.0f));
        }
        JSAMPROW rows[] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 ? 0 : 1;
}
