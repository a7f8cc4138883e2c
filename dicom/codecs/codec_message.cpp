#include "dicom/codecs/codec_message.h"

namespace {

thread_local std::string t_message;

}  // namespace

void ClearCodecMessage() { t_message.clear(); }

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
