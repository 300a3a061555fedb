# The AAX module's own identity values: the one place they are written. plugin/CMakeLists.txt hands
# them to JUCE's AAX client (through juce_add_plugin and the page-table definition); the AAX
# description model in this folder reads them back from JUCE's plug-in macros, and aax_tests checks
# what JUCE made of them against these values and against the run-time identity
# (plugin/PluginIdentity.h).

# The effect identifier: the maker's web domain in reverse order, then the short product name.
set(RECLARUS_AAX_IDENTIFIER "com.quendigital.reclarus3")

# Categories, by the names JUCE's CMake knows: reverb (0x08) and noise reduction (0x80).
set(RECLARUS_AAX_CATEGORIES ePlugInCategory_Reverb ePlugInCategory_NoiseReduction)
set(RECLARUS_AAX_CATEGORY_MASK 136)

# The page-table resource shipped beside the module.
set(RECLARUS_AAX_PAGE_TABLE_FILE "Reclarus3.xml")

# JUCE's description text, the AAX module's first package name: the product name. (The second
# package name is the plug-in name.)
set(RECLARUS_AAX_PACKAGE_NAME "Reclarus 3")
