#include "dicom/codecs/codec_message.h"

#include <cstddef>

namespace {

// A fixed buffer: the libraries' error handlers write here, and with memory gone a string that
// grows would throw through C code.
constexpr size_t kMessageSize = 512;
thread_local char t_message[kMessageSize] = {};
thread_local bool t_outOfMemory = false;

}  // namespace

void ClearCodecMessage()
{
    t_message[0] = '\0';
    t_outOfMemory = false;
}

void NoteCodecOutOfMemory() { t_outOfMemory = true; }

bool CodecRanOutOfMemory() { return t_outOfMemory; }

void SetCodecMessage(const char* text)
{
    size_t n = 0;
    if (text)
        for (; n + 1 < kMessageSize && text[n] != '\0'; ++n)
            t_message[n] = text[n];
    while (n > 0 && (t_message[n - 1] == '\n' || t_message[n - 1] == '\r'))
        --n;
    t_message[n] = '\0';
}

std::string LastCodecMessage() { return t_message; }
