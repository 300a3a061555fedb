/*
 * Builds the content of the About window and owns the window that shows it. The constructor places
 * the button and four labels at fixed positions, then puts on the dialog's own theme and fills in
 * the version and the notice; setProductName supplies the name afterwards. AboutWindowOwner::open
 * creates the content, hands it to a new dialog window and keeps a pointer that turns null when
 * the window is deleted. OK hides the parent window, which ends the modal state that launchAsync
 * began and so deletes the window.
 */
#include "ui/AboutDialog.h"

#include "ui/Resources.h"

namespace
{
std::unique_ptr<juce::Label> makeLabel(const char* name, const juce::String& text, juce::Rectangle<int> bounds,
                                       const juce::Font& font, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setBounds(bounds);
    label->setFont(font);
    label->setJustificationType(justification);
    label->setEditable(false, false, false);
    label->setColour(juce::TextEditor::textColourId, juce::Colour(0xff000000u));
    label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000u));
    return label;
}

// The maker's notice (UTF-8).
const char* const notice = "Copyright \xc2\xa9 2026 Quen Digital. All rights reserved.";

juce::Font defaultFont(float height, const char* style)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), style, height);
}
} // namespace

AboutDialog::AboutDialog()
{
    okButton = std::make_unique<juce::TextButton>("okButton");
    okButton->setButtonText(juce::translate("OK"));
    okButton->setBounds(288, 200, 94, 24);
    okButton->setColour(juce::TextButton::buttonColourId, juce::Colour(0xffffda73u));
    okButton->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffffda73u));
    okButton->addListener(this);
    addAndMakeVisible(*okButton);

    versionLabel = makeLabel("versionLabel", juce::translate("#VERSION"), {16, 112, 368, 24}, defaultFont(15.0f, "Regular"),
                             juce::Justification::centredLeft);
    addAndMakeVisible(*versionLabel);
    copyrightLabel = makeLabel("copyrightLabel", {}, {16, 192, 256, 40}, defaultFont(14.0f, "Regular"),
                               juce::Justification::topLeft);
    addAndMakeVisible(*copyrightLabel);
    makerLabel = makeLabel("quenLabel", juce::translate("Quen Digital"), {16, 32, 368, 32},
                           juce::Font("Segoe UI", "Bold", 26.0f), juce::Justification::bottomLeft);
    addAndMakeVisible(*makerLabel);
    // The placeholder text stays until setProductName replaces it.
    nameLabel = makeLabel("quenLabel", juce::translate("#NAME"), {13, 64, 371, 48},
                          juce::Font("Segoe UI", "Regular", 48.0f), juce::Justification::centredLeft);
    addAndMakeVisible(*nameLabel);

    setSize(400, 240);

    theme = std::make_unique<SteelTheme>();
    setLookAndFeel(theme.get());
    artwork = quen::resources::createDrawable(quen::resources::bundleLogoSvg);
    versionLabel->setText(juce::translate("Version") + " " + version, juce::dontSendNotification);
    // The notice holds a two-byte UTF-8 character, so it is wrapped in CharPointer_UTF8;
    // juce::String expects ASCII from a plain char pointer.
    copyrightLabel->setText(juce::translate(juce::String(juce::CharPointer_UTF8(notice))), juce::dontSendNotification);
}

AboutDialog::~AboutDialog()
{
    // Detached first, because the component must not still point at the theme when the theme is
    // destroyed below.
    setLookAndFeel(nullptr);
    okButton->removeListener(this);
    nameLabel.reset();
    makerLabel.reset();
    copyrightLabel.reset();
    versionLabel.reset();
    okButton.reset();
    theme.reset();
    artwork.reset();
}

void AboutDialog::setProductName(const juce::String& name)
{
    nameLabel->setText(name, juce::dontSendNotification);
}

void AboutDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffffffffu));
    // Stretched to 352 x 100 without keeping its proportions, from x = 48 to the right edge at
    // 400. The labels are children, so they are drawn over it.
    if (artwork != nullptr)
        artwork->drawWithin(g, juce::Rectangle<float>(48.0f, 20.0f, 352.0f, 100.0f),
                            juce::RectanglePlacement::stretchToFit, 1.0f);
}

// Nothing to lay out: the constructor has fixed the bounds of the children, and the window that
// open launches cannot be resized.
void AboutDialog::resized()
{
}

void AboutDialog::buttonClicked(juce::Button* button)
{
    if (button != okButton.get())
        return;
    // The dialog may stand alone, outside any window.
    if (auto* parent = getParentComponent())
        parent->setVisible(false);
}

// ---- the window ----------------------------------------------------------------------------------

AboutWindowOwner::~AboutWindowOwner()
{
    close();
}

void AboutWindowOwner::open(juce::Component* centreAround, const juce::String& productName)
{
    // An earlier window goes first, since the owner can track one window at a time.
    close();

    auto content = std::make_unique<AboutDialog>();
    content->setProductName(productName);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate("About") + " " + productName;
    options.dialogBackgroundColour = juce::Colour(0xffffffffu);
    // Ownership passes to the options here and on to the window, whose deletion also deletes the
    // dialog.
    options.content.setOwned(content.release());
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    window = options.launchAsync();
    if (window != nullptr)
        window->setAlwaysOnTop(true);
}

void AboutWindowOwner::close()
{
    // The safe pointer is null once the window has deleted itself, and deleting null does nothing,
    // so close may be called repeatedly.
    delete window.getComponent();
    window = nullptr;
}
