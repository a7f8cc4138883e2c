#pragma once
// The last message a codec library gave on this thread (a warning or the error that failed a
// frame). The library shows nothing and prints nothing; tests and logs read the message here.

#include <string>

// Forgets the message and the memory failure; each decoder call starts with it.
void ClearCodecMessage();
// Keeps `text` (cut to a few hundred characters, line ends dropped). Nothing is allocated, so a
// library's error handler may call it while memory is gone.
void SetCodecMessage(const char* text);
// The last message since the last clear, empty when there was none.
std::string LastCodecMessage();
// The library said, since the last clear, that it could not allocate memory: the stream failed for
// want of memory, not for what it holds, and may decode when tried again. Allocates nothing.
void NoteCodecOutOfMemory();
bool CodecRanOutOfMemory();
