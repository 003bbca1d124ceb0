// A test that lets a project exception escape, run by itself to show what
// the test main prints for it (the test fails on purpose).
#include "vornexception.h"
#include "vornmessages.h"

#include <gtest/gtest.h>

TEST(TestMain, PrintsAProjectExceptionThatEscapes)
{
    VornParserException cause("textbufferreader", 97, "TextBufferReader::getCharacter", VornLog::iDefaultLogSource,
                              0xC00015B1);
    cause << "Invalid data for code page" << 1208;
    VornParserException e("nxdworker", 12, "NXDWorker::parseNext", VornLog::iDefaultLogSource, CP_LUMO_PARSER_ERROR);
    e << "Lumo General Error" << cause;
    e.throwThis();
}
