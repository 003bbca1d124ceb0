// Initialises the XML library's platform once for a test binary that uses it,
// as the host does for the plug-ins. Linked as a source of such a binary, so
// that its registration is never dropped by the linker.
#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace {

class XercesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { xercesc::XMLPlatformUtils::Initialize(); }
    void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};

::testing::Environment* const kXercesEnvironment = ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

}  // namespace
