#pragma once
// How decoded frames leave a loaded CDicomFile for the frame records that own them from then on.
// The file's API for this is used here and nowhere else in this layer.

#include <memory>
#include <vector>

class CDicomFile;
class MCImage;

// Every frame of the file, decoded when missing, one owner per entry of its frame array (null for
// a frame that cannot be decoded). The file owns no frame afterwards.
std::vector<std::unique_ptr<MCImage>> TakeFileFrames(CDicomFile& file);

// Frame `index`, decoded when its entry is empty, handed over: the entry is empty afterwards and a
// later request decodes the frame again. Null when it cannot be decoded or is out of range.
std::unique_ptr<MCImage> TakeFileFrame(CDicomFile& file, int index);
