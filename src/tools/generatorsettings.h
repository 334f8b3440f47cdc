#pragma once

#include "pswgen.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class TStrengthBar;

// What the generator's settings hold, as the settings file keeps them.
struct TGeneratorOptions
{
    int type = 0;
    int length = 10;
    int count = 20;
    QString pattern;
    QString exclude;
    bool symbols = false;
    int words = 6;
    QString separator = QStringLiteral(" ");
    bool capitals = false;
};

// The generator's settings as controls: the password type, length and
// strength, count (on the page only), template, exclusion list, the three
// character classes and Symbols, and a passphrase's words, separator and
// capitals, enabled by the type. The page and the dialog both use it.
class TGeneratorSettings : public QWidget
{
    Q_OBJECT

public:
    enum TType
    {
        ptCasual,
        ptGoodLooking,
        ptTemplate,
        ptPassphrase
    };

    TGeneratorSettings(bool withCount, QWidget* parent = nullptr);

    int Type() const;
    void SetType(int type);
    TGeneratorOptions Options() const;
    void SetOptions(const TGeneratorOptions& options);
    // The request for `count` passwords (the page's count when 0); the
    // dictionary only for good-looking passwords, the template only for
    // template ones.
    TGeneratorRequest Request(const QString& dictionaryFile, int count = 0) const;
    // Type 0, the default template and exclusions, length 10, count 20, all
    // three classes ticked and Symbols not; passphrases of 6 words parted by
    // a space, without capitals.
    void SetDefaults();
    // A passphrase's entropy as the settings make it: words x log2(7776).
    double PassphraseBits() const;
    // The bar for `password`, made by these settings: a passphrase shows its
    // entropy, any other password its estimate.
    void ShowStrength(const QString& password);
    // Says so at the offending control and returns false when the settings
    // can never give the passwords asked for.
    bool CheckFeasible(const TGeneratorRequest& request);

    QGroupBox* rgPSWType;
    QButtonGroup* Types;
    QSpinBox* edBit;
    QLabel* lblBit;
    TStrengthBar* StrengthBar;
    QSpinBox* edCount = nullptr;
    QLineEdit* edTemplate;
    QLineEdit* edExclude;
    QGroupBox* gbContain;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4; // Symbols
    QGroupBox* gbPassphrase;
    QSpinBox* edWords;
    QLabel* lblWordBits;
    QLineEdit* edSeparator;
    QCheckBox* cbCapitals;

signals:
    // The type or the classes changed what may be generated.
    void Changed();

private:
    void ApplyType();

    QStackedWidget* m_classesOrPhrase;
};
