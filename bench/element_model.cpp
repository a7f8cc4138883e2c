// Element model costs that every data-set read pays: the dictionary load, making elements from
// keys, setting values, and decoding text values.
#include "bench/bench_support.h"
#include "dicom/charset.h"
#include "dicom/dicom_tag.h"
#include "dicom/dictionary.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// BM_MakeElements uses this to choose 2 headers instead of 400.
bool Tiny() { return kbench::BenchTiny(); }

// The keys of a typical CT image header.
const uint16_t kKeys[][2] = {
    {0x0008, 0x0005}, {0x0008, 0x0008}, {0x0008, 0x0016}, {0x0008, 0x0018}, {0x0008, 0x0020},
    {0x0008, 0x0030}, {0x0008, 0x0060}, {0x0008, 0x0070}, {0x0010, 0x0010}, {0x0010, 0x0020},
    {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0018, 0x0050}, {0x0018, 0x0060}, {0x0020, 0x000D},
    {0x0020, 0x000E}, {0x0020, 0x0013}, {0x0020, 0x0032}, {0x0020, 0x0037}, {0x0028, 0x0002},
    {0x0028, 0x0004}, {0x0028, 0x0010}, {0x0028, 0x0011}, {0x0028, 0x0030}, {0x0028, 0x0100},
    {0x0028, 0x0101}, {0x0028, 0x0102}, {0x0028, 0x0103}, {0x0028, 0x1050}, {0x0028, 0x1051},
    {0x0028, 0x1052}, {0x0028, 0x1053}, {0x0009, 0x1001}, {0x7FE0, 0x0010},
};

void BM_DictionaryLoad(benchmark::State& state)
{
    for (auto _ : state) {
        // A new dictionary each iteration, so every Load starts from an unloaded dictionary;
        // DoNotOptimize keeps its result from being discarded.
        CDicomDictionary dictionary;
        benchmark::DoNotOptimize(dictionary.Load());
    }
}
BENCHMARK(BM_DictionaryLoad)->Unit(benchmark::kMicrosecond);

// 400 headers of ~100 elements: make, key, set a value, free.
void BM_MakeElements(benchmark::State& state)
{
    const int headers = Tiny() ? 2 : 400;
    // Called before the loop, so any first-use cost of the shared dictionary stays out of the
    // timings.
    TheDicomDictionary();
    for (auto _ : state) {
        for (int h = 0; h < headers; ++h) {
            // The list is destroyed at the end of each header, so freeing the 102 elements is
            // timed along with making them.
            std::vector<std::unique_ptr<CDicomTag>> list;
            // Three passes over the 34 keys give exactly 102 elements, so the vector never
            // reallocates.
            list.reserve(102);
            for (int r = 0; r < 3; ++r)
                for (const auto& key : kKeys) {
                    auto tag = std::make_unique<CDicomTag>(key[0], key[1]);
                    // 13 is the length of "1.2.840.10008"; every element gets this same value
                    // whatever its key.
                    tag->SetValue("1.2.840.10008", 13);
                    list.push_back(std::move(tag));
                }
            benchmark::DoNotOptimize(list.data());
        }
    }
    // At full size this counts 400 × 102 = 40,800 elements per iteration.
    state.SetItemsProcessed(state.iterations() * headers * 102);
}
BENCHMARK(BM_MakeElements)->Unit(benchmark::kMillisecond);

void BM_DecodeText(benchmark::State& state)
{
    const char* ascii = "Yamada^Tarou";
    // This string holds two bytes above 0x7F, so it takes the non-ASCII path of the same character
    // set, while the first string is plain ASCII.
    const char* latin = "Buc^J\xe9r\xf4me";
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeDicomText(ascii, QStringLiteral("ISO_IR 100")));
        benchmark::DoNotOptimize(DecodeDicomText(latin, QStringLiteral("ISO_IR 100")));
    }
}
BENCHMARK(BM_DecodeText);

void BM_ValueText(benchmark::State& state)
{
    CDicomTag ds(0x0028, 0x0030);
    // 9 is the byte length of the text: the backslash escape is one character, which splits it
    // into two values.
    ds.SetValue("0.25\\0.25", 9);
    CDicomTag us(0x0028, 0x0010);
    const uint8_t rows[2] = {0x00, 0x02};
    // A 2-byte binary value, so the text path of a binary element is timed beside the string
    // element.
    us.SetValue(rows, 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ds.GetValueText(QString()));
        benchmark::DoNotOptimize(us.GetValueText(QString()));
        // Reads the string element as a number as well as text, so numeric parsing is included in
        // each iteration.
        benchmark::DoNotOptimize(ds.GetDouble());
    }
}
BENCHMARK(BM_ValueText);

}  // namespace

KBENCH_MAIN();
