// Text dump of an element tree: one line per element, indented by nesting depth, written as
// UTF-16 little-endian code units with "\r\n" line ends (the caller writes the FEFF mark first).
#pragma once

#include <QString>

#include <cstdio>

class CDicomHeader;
class CDicomTag;
class QIODevice;

// Writes the element's line (items print none) and then, recursively, its children. depth is -1
// for a top-level element; charset is the Specific Character Set text that applies to the
// element's own line and, below it, to every item that declares no (0008,0005) of its own. False
// when a write fails; a null element writes nothing (true).
bool DumpTagTree(FILE* file, const CDicomTag* tag, int depth, const QString& charset);
// The form the header viewer calls, with the data set the element belongs to (which adds nothing
// the element does not already say).
bool DumpTagTree(FILE* file, const CDicomHeader* header, const CDicomTag* tag, int depth,
                 const QString& charset);
bool DumpTagTree(QIODevice* file, const CDicomTag* tag, int depth, const QString& charset);

// The text DumpTagTree writes, for callers that collect it.
void AppendTagTreeText(QString& out, const CDicomTag* tag, int depth, const QString& charset);
