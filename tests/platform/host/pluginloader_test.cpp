/*
 * Loads plugin libraries through PluginLoader and checks what the loader reports afterwards. One
 * library loads and gives up its format name and factory; the others are refused at different
 * points of the load, and a refusal has to leave an error text that names the failing step.
 */
#include "pluginloader.h"

#include <gtest/gtest.h>

TEST(PluginLoaderTest, LoadsAPluginAndObtainsItsFactory)
{
    PluginLoader loader;
    ASSERT_TRUE(loader.load(PLUGIN_GOOD_PATH)) << loader.error();
    EXPECT_EQ(loader.formatName(), "Test");
    EXPECT_NE(loader.factory(), nullptr);
    EXPECT_EQ(loader.error(), "");
    EXPECT_NE(loader.symbol("GetFactory"), nullptr);
    EXPECT_EQ(loader.symbol("isFormatName"), nullptr) << "only the entry points are exported";
}

TEST(PluginLoaderTest, RefusesLibrariesWhoseEntryPointsMisbehave)
{
    struct Case { const char* path; const char* error; };
    const Case cases[] = {
        {PLUGIN_NO_FACTORY_PATH, "entry point GetFactory is missing"},
        {PLUGIN_NO_FORMATS_PATH, "GetNumFormats misbehaved"},
        {PLUGIN_FORMAT_NOT_STORED_PATH, "GetFormat(0) misbehaved"},
        {PLUGIN_FORMAT_BEYOND_PATH, "GetFormat(1) misbehaved"},
        {PLUGIN_LEVEL_002_PATH, "interface level 002 is not supported"},
        {PLUGIN_FACTORY_NOT_STORED_PATH, "GetFactory(Test) misbehaved"},
        {PLUGIN_FACTORY_REFUSED_PATH, "GetFactory(Test) failed"},
    };
    for (const Case& c : cases) {
        PluginLoader loader;
        EXPECT_FALSE(loader.load(c.path)) << c.path;
        EXPECT_EQ(loader.error(), c.error) << c.path;
        // A refusal also withdraws what had been reached: the loader offers no factory and
        // resolves no symbol, even after a failure as late as GetFactory(Test).
        EXPECT_EQ(loader.factory(), nullptr) << c.path;
        EXPECT_EQ(loader.symbol("GetNumFormats"), nullptr) << c.path;
    }
}

TEST(PluginLoaderTest, RefusesWhatCannotBeOpened)
{
    PluginLoader loader;
    EXPECT_FALSE(loader.load("/nonexistent/libnothing.so"));
    // Only the start of the text is compared, as the reason after the colon is left open.
    EXPECT_EQ(loader.error().rfind("cannot open /nonexistent/libnothing.so: ", 0), 0u) << loader.error();
}
