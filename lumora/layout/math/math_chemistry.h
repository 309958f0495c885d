#pragma once

#include <QString>

namespace Lumora {

// Chemical formulas and equations written with "\ce{...}" ("2H2 + O2 -> 2H2O", "SO4^2-", "[Cu(NH3)4]^2+"),
// translated to TeX in one left-to-right pass. It never fails: characters without a rule are copied.
class TMathChemistry {
public:
    TMathChemistry() = delete;

    static QString ToTeX(const QString& source);
};

// One translation pass over a text; groups inside it are translated by nested passes, at most MaxDepth deep
// (deeper contents become "\ldots"). In a reaction arrow's label, braces hold text, kept with its blanks.
class TChemistryTranslator {
public:
    static constexpr int MaxDepth = 32;

    TChemistryTranslator(const QString& source, int depth, bool bracesHoldText = false);

    static QString Lower(const QString& source, int depth, bool bracesHoldText = false);
    QString Translate();

private:
    void Step();
    bool TryArrow();
    // The translated label in brackets at the index, empty when there is none.
    QString ArrowLabel();
    bool TryStateSign();
    bool TryLetterCoefficient();
    void Coefficient();
    void Letters();
    void OpenParenthesis();
    void Backslash();
    void Script();
    QString ScriptArgument();
    // Steps past the bracket at FIndex and answers the text up to its partner (or to the end), leaving the
    // index after the partner.
    QString ReadBalanced(QChar open, QChar close);
    bool SpeciesStartsAt(qsizetype index) const;
    void WriteNested(const QString& inner, const QString& prefix, const QString& suffix);
    // Appends text; a count, charge or script may then no longer attach to what came before.
    void Write(const QString& text);
    // Appends text that a count, charge or script may attach to.
    void WriteBase(const QString& text);

    QString FSource;
    qsizetype FIndex = 0;
    int FDepth = 0;
    QString FOutput;
    bool FCanAttachScript = false;
    bool FBracesHoldText = false;
};

} // namespace Lumora
