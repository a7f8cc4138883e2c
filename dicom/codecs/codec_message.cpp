#include "dicom/codecs/codec_message.h"

namespace {

thread_local std::string t_message;
thread_local bool t_outOfMemory = false;

}  // namespace

void ClearCodecMessage()
{
    t_message.clear();
    t_outOfMemory = false;
}

void NoteCodecOutOfMemory() { t_outOfMemory = true; }

bool CodecRanOutOfMemory() { return t_outOfMemory; }

void SetCodecMessage(const char* text)
{
    try {
        t_message = text ? text : "";
        while (!t_message.empty() && (t_message.back() == '\n' || t_message.back() == '\r'))
            t_message.pop_back();
    } catch (...) {
        t_message.clear();
    }
}

std::string LastCodecMessage() { return t_message; }
