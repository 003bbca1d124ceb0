/*
 * Checks that FIParser::getEndOfMessageOffset calls parseNext as long as hasNext is true and then
 * answers with getNumBytesParsed, using a stub parser with a fixed number of steps.
 */
#include "bitstreamworker.h"

#include <gtest/gtest.h>

namespace {

// A parser that runs a given number of steps of 10 bytes each.
class StepParser : public FIParser {
public:
    explicit StepParser(int steps) : iSteps(steps) {}
    void initializeParse(int32_t, MessageInfo*, int32_t) override {}
    void setFIHandler(FIHandler*) override {}
    FIHandler* getFIHandler() const override { return nullptr; }
    int32_t parse(const BitstreamBuffer*, std::vector<int32_t>*, int32_t, int32_t) override { return 0; }
    int32_t parseFirst(const BitstreamBuffer*, std::vector<int32_t>*, bool, int32_t, int32_t) override { return 0; }
    int32_t parseNext() override
    {
        ++iNextCalls;
        --iSteps;
        iParsed += 10;
        return 10;
    }
    bool hasNext() const override { return iSteps > 0; }
    int32_t getNumBytesParsed() const override { return iParsed; }

    int iSteps;
    int iNextCalls = 0;
    // Starts at 5 rather than 0, so the result has to include bytes parsed before the call: three
    // steps give 5 + 30 = 35, and with no step left the answer is 5 without any parseNext.
    int32_t iParsed = 5;
};

}  // namespace

TEST(FIParserTest, EndOfMessageOffsetRunsTheRemainingSteps)
{
    struct Case { int steps; int nextCalls; int32_t offset; };
    for (const Case& c : {Case{0, 0, 5}, Case{1, 1, 15}, Case{3, 3, 35}}) {
        StepParser parser(c.steps);
        EXPECT_EQ(parser.getEndOfMessageOffset(), c.offset) << c.steps;
        EXPECT_EQ(parser.iNextCalls, c.nextCalls) << c.steps;
    }
}
