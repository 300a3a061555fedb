// The settings file: its name and place, the exact XML it writes, what it refuses to read, and the
// one object that all instances of the process share.

#include "plugin/PluginEnvironment.h"
#include "plugin/SettingsFile.h"
#include "tests/plugin/TestEnvironment.h"

#include <gtest/gtest.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);   // JUCE's own, on Linux
}

namespace
{
using quen::SettingsFile;

TEST(SettingsFileName, ApplicationNameAppendsTheMajorVersionOnlyAfterALetter)
{
    const struct
    {
        const char* settingsName;
        int major;
        const char* expected;
    } cases[] = {
        {"Reclarus 3", 3, "Reclarus3"},   // ends in a digit: no version
        {"Reclarus", 3, "Reclarus3"},
        {"Reclarus 3", 4, "Reclarus3"},
        {"My: Tool", 12, "MyTool12"},     // blanks and ":" removed after the version is appended
        {"Tool 2 ", 5, "Tool25"},         // a trailing blank is no digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(juce::String(c.expected), SettingsFile::applicationName(c.settingsName, c.major)) << c.settingsName;
}

TEST(SettingsFileName, OptionsAndPlaceBelowTheUsersConfigurationFolder)
{
    const auto options = SettingsFile::makeOptions("Reclarus 3", 3);
    EXPECT_EQ("Reclarus3", options.applicationName);
    EXPECT_EQ("prop", options.filenameSuffix);
    EXPECT_EQ("Quen Digital", options.folderName);
    EXPECT_EQ("Application Support", options.osxLibrarySubFolder);
    EXPECT_FALSE(options.commonToAllUsers);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_FALSE(options.doNotSave);
    EXPECT_EQ(3000, options.millisecondsBeforeSaving);
    EXPECT_EQ(juce::PropertiesFile::storeAsXML, options.storageFormat);
    EXPECT_EQ(nullptr, options.processLock);

    EXPECT_EQ(juce::File("/some/where/Quen Digital/Reclarus3.prop"),
              SettingsFile::locate(juce::File("/some/where"), options));

    // The plug-in's own environment: JUCE's user application data folder (the XDG configuration
    // folder, ~/.config unless the user moved it), not the home folder that JUCE's settings files
    // would use on Linux; translation files and presets below /opt.
    const auto standard = quen::PluginEnvironment::standard();
    EXPECT_EQ(juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory), standard.userDataFolder);
    EXPECT_NE(juce::File::getSpecialLocation(juce::File::userHomeDirectory), standard.userDataFolder);
    EXPECT_EQ(juce::File("/opt"), standard.commonDataFolder);
    EXPECT_TRUE(standard.displayLanguage);
}

struct SettingsFileFixture : ::testing::Test
{
    quen::test::ScratchEnvironment scratch;
    SettingsFile::Options options = SettingsFile::makeOptions("Reclarus 3", 3);
    juce::File file = SettingsFile::locate(scratch.user(), options);

    void write(const juce::String& text) const
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        ASSERT_TRUE(file.replaceWithText(text));
    }
};

TEST_F(SettingsFileFixture, WritesTheExactXmlAndReadsItBack)
{
    {
        SettingsFile settings(file, options);
        EXPECT_FALSE(file.exists());   // nothing is written before a change
        settings.setValue("UI-Language", "de");
        juce::XmlElement ui("UI-SETTINGS");
        ui.createNewChildElement("Width")->setAttribute("val", "900");
        ui.createNewChildElement("EnableTooltips")->setAttribute("val", "1");
        settings.setValue("Reclarus-3-Settings", &ui);
        juce::XmlElement empty("PROCESSOR-SETTINGS");
        settings.setValue("Reclarus-3-Processor-Settings", &empty);
        settings.setValue("Note", "<b>not xml & \"quoted\"");
        EXPECT_TRUE(settings.needsToBeSaved());
    }   // written when the object goes

    // JUCE's XML writer ends lines with CR LF, as JUCE's own settings files do.
    EXPECT_EQ(juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                           "\r\n"
                           "<PROPERTIES>\r\n"
                           "  <VALUE name=\"UI-Language\" val=\"de\"/>\r\n"
                           "  <VALUE name=\"Reclarus-3-Settings\">\r\n"
                           "    <UI-SETTINGS>\r\n"
                           "      <Width val=\"900\"/>\r\n"
                           "      <EnableTooltips val=\"1\"/>\r\n"
                           "    </UI-SETTINGS>\r\n"
                           "  </VALUE>\r\n"
                           "  <VALUE name=\"Reclarus-3-Processor-Settings\">\r\n"
                           "    <PROCESSOR-SETTINGS/>\r\n"
                           "  </VALUE>\r\n"
                           "  <VALUE name=\"Note\" val=\"&lt;b&gt;not xml &amp; &quot;quoted&quot;\"/>\r\n"
                           "</PROPERTIES>\r\n"),
              file.loadFileAsString());

    const SettingsFile again(file, options);
    EXPECT_EQ("de", again.getValue("UI-Language"));
    EXPECT_EQ("<b>not xml & \"quoted\"", again.getValue("Note"));
    const auto ui = again.parseValueXml("Reclarus-3-Settings");
    ASSERT_NE(nullptr, ui);
    EXPECT_EQ("UI-SETTINGS", ui->getTagName());
    EXPECT_EQ("900", ui->getChildByName("Width")->getStringAttribute("val"));
    EXPECT_EQ(nullptr, again.parseValueXml("UI-Language"));   // no element
    EXPECT_EQ(nullptr, again.parseValueXml("Missing"));
    EXPECT_FALSE(again.needsToBeSaved());
}

// A file that is damaged, hostile or not ours gives empty settings and is never handed to JUCE's
// parser; a value whose text would be unsafe to parse stays a plain text.
TEST_F(SettingsFileFixture, RefusesFilesThatAreNotSimpleSettingsXml)
{
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    const juce::String good = "<PROPERTIES><VALUE name=\"UI-Language\" val=\"fr\"/></PROPERTIES>";
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        {"document type with an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY x SYSTEM \"/dev/zero\">]>"
         "<PROPERTIES><VALUE name=\"UI-Language\" val=\"&x;\"/></PROPERTIES>"},
        {"nesting deeper than any settings file", "<PROPERTIES><VALUE name=\"UI-Language\" val=\"fr\">" + deep},
        {"unclosed element", "<PROPERTIES><VALUE name=\"UI-Language\" val=\"fr\">"},
        {"another root", "<SETTINGS><VALUE name=\"UI-Language\" val=\"fr\"/></SETTINGS>"},
        {"not XML", "UI-Language=fr"},
        {"JUCE's binary layout", juce::String("PROP") + juce::String::repeatedString("\x7f", 4)},
        {"larger than the limit",
         good + juce::String::repeatedString(" ", static_cast<int>(SettingsFile::maxFileBytes))},
    };
    for (const auto& c : cases)
    {
        write(c.text);
        SettingsFile settings(file, options);
        EXPECT_TRUE(settings.getAllProperties().getAllKeys().isEmpty()) << c.what;
    }

    write(good);
    EXPECT_EQ("fr", SettingsFile(file, options).getValue("UI-Language"));

    // A stored text that looks like a hostile document is kept, written back as an attribute and
    // never parsed as XML.
    write("<PROPERTIES><VALUE name=\"Odd\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY x SYSTEM &quot;/dev/zero&quot;&gt;]&gt;&lt;a&gt;&amp;x;&lt;/a&gt;\"/></PROPERTIES>");
    {
        SettingsFile settings(file, options);
        const juce::String hostile = "<!DOCTYPE a [<!ENTITY x SYSTEM \"/dev/zero\">]><a>&x;</a>";
        EXPECT_EQ(hostile, settings.getValue("Odd"));
        EXPECT_EQ(nullptr, settings.parseValueXml("Odd"));
        settings.setValue("UI-Language", "de");
        EXPECT_TRUE(settings.save());
        EXPECT_EQ(hostile, SettingsFile(file, options).getValue("Odd"));
    }
}

TEST_F(SettingsFileFixture, WritesChangesAfterTheDelayOnTheMessageThread)
{
    auto quick = options;
    quick.millisecondsBeforeSaving = 50;
    SettingsFile settings(file, quick);
    settings.setValue("UI-Language", "it");
    EXPECT_FALSE(file.exists());
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (!file.exists() && juce::Time::getMillisecondCounter() < deadline)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(5);
    EXPECT_EQ("it", SettingsFile(file, options).getValue("UI-Language"));
    EXPECT_FALSE(settings.needsToBeSaved());
}

// Every instance of the module works on the one object of its file: an instance that was opened
// before another saved never writes its older copy over the newer settings.
TEST_F(SettingsFileFixture, InstancesShareOneObjectSoNoStaleCopyIsWritten)
{
    write("<PROPERTIES><VALUE name=\"UI-Language\" val=\"en\"/></PROPERTIES>");

    auto older = SettingsFile::openShared(file, options);
    auto newer = SettingsFile::openShared(file, options);
    EXPECT_EQ(older.get(), newer.get());
    EXPECT_NE(older.get(), SettingsFile::openShared(scratch.root.getChildFile("other.prop"), options).get());

    newer->setValue("Other-Settings", "<UI-SETTINGS/>");
    newer.reset();                                  // the newer instance goes first
    older->setValue("UI-Language", "de");           // the older one changes something else
    older.reset();                                  // and goes last

    const SettingsFile onDisk(file, options);
    EXPECT_EQ("de", onDisk.getValue("UI-Language"));
    EXPECT_EQ("<UI-SETTINGS/>", onDisk.getValue("Other-Settings"));

    // Once every holder is gone the next instance reads the file afresh.
    write("<PROPERTIES><VALUE name=\"UI-Language\" val=\"es\"/></PROPERTIES>");
    EXPECT_EQ("es", SettingsFile::openShared(file, options)->getValue("UI-Language"));
}
} // namespace
