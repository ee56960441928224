/*
 * Expands %-codes in file-name and inlay-line templates through one engine, ReplaceTemplateCodes.
 * ExpandNameTemplate and PreviewNameTemplate build the eight rename codes with RenameCodes, taking
 * values from a TTemplateSource or from fixed sample values. They then pass the expanded name
 * through MakeFileNameSafe. ConvertInlayTemplate hands over its own list, in which the per-frame
 * codes map back to themselves. SplitTemplatePath supplies the folder, base name and extension
 * that the codes draw on.
 */
#include "templates.h"

#include <algorithm>

namespace {

// The rename codes, in the order the table of codes lists them.
std::vector<TTemplateCode> RenameCodes(const QString &baseName, const QString &extension, const QString &datecode,
                                       const QString &timecode, const QString &codec, const QString &picture,
                                       const QString &sound, const QString &duration)
{
    return {
        {QStringLiteral("F"), baseName},
        {QStringLiteral("E"), extension},
        {QStringLiteral("D"), datecode},
        {QStringLiteral("T"), timecode},
        {QStringLiteral("C"), codec},
        {QStringLiteral("I"), picture},
        {QStringLiteral("A"), sound},
        {QStringLiteral("U"), duration},
    };
}

} // namespace

QString ReplaceTemplateCodes(const QString &text, const std::vector<TTemplateCode> &codes)
{
    // Longest codes first, so that %D1 is not taken for %D followed by "1".
    std::vector<const TTemplateCode *> ordered;
    // Empty codes are dropped, because they would match after every '%'.
    ordered.reserve(codes.size());
    for (const TTemplateCode &c : codes)
        if (!c.code.isEmpty())
            ordered.push_back(&c);
    // stable_sort keeps list order between codes of equal length, so of two identical codes the
    // earlier one wins.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TTemplateCode *a, const TTemplateCode *b) { return a->code.size() > b->code.size(); });

    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i + 1);
        const TTemplateCode *match = nullptr;
        for (const TTemplateCode *code : ordered) {
            if (rest.startsWith(code->code, Qt::CaseInsensitive)) {
                match = code;
                break;
            }
        }
        // A '%' that starts no code, including one at the end of the text, is copied as is: "%%D"
        // keeps its first '%' and replaces "%D".
        if (match) {
            out += match->value;
            // Skipping the '%' and the code means the inserted value is never scanned again.
            i += 1 + match->code.size();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

TTemplatePath SplitTemplatePath(const QString &fullPath)
{
    TTemplatePath parts;
    const qsizetype slash = fullPath.lastIndexOf(u'/');
    // With no '/', slash is -1, so the folder is empty and the whole path is the name.
    parts.folder = fullPath.left(slash + 1);
    const QString name = fullPath.mid(slash + 1);
    // "a.b.avi" gives "a.b" and ".avi"; ".avi" alone gives an empty base name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        parts.baseName = name.left(dot);
        parts.extension = name.mid(dot);
    } else {
        parts.baseName = name;
    }
    return parts;
}

QString MakeFileNameSafe(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'<':
        case u'>':
        case u'"':
        case u'/':
        case u'\\':
        case u'|':
            c = u'_';
            break;
        case u':':
            c = u'.';
            break;
        default:
            // Tabs, line breaks and the other control characters, and the
            // line and paragraph separators.
            if (c.category() == QChar::Other_Control || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                c = u'_';
            break;
        }
    }
    return out;
}

QString ExpandNameTemplate(const QString &nameTemplate, const QString &datecodeFormat, const TTemplateSource &record)
{
    const TTemplatePath path = SplitTemplatePath(record.templateFullPath());
    const QString datecode =
        FormatDateTime(datecodeFormat, record.templateFirstDatecode() + record.templateDisplayShift());
    const QString name = ReplaceTemplateCodes(
        nameTemplate, RenameCodes(path.baseName, path.extension, datecode, record.templateTimecodeText(),
                                  record.templateCodec(), record.templateVideoText() + record.templateAspectText(),
                                  record.templateAudioText(), record.templateDurationText()));
    // Only the name is made safe; the folder is appended untouched.
    return path.folder + MakeFileNameSafe(name);
}

QString ConvertInlayTemplate(const QString &inlayTemplate, int line, const TTemplateSource *current)
{
    if (!current)
        return inlayTemplate;
    const TTemplatePath path = SplitTemplatePath(current->templateFullPath());
    // Any line other than 2 gets %D1.
    const QString datecode = line == 2 ? QStringLiteral("%D2") : QStringLiteral("%D1");
    // D1 and D2 win over D because of the length ordering, not because of their place in this
    // list; a lowercase "%d1" comes back as "%D1".
    const std::vector<TTemplateCode> codes = {
        // The per-frame codes stay, written in capitals.
        {QStringLiteral("D1"), QStringLiteral("%D1")},
        {QStringLiteral("D2"), QStringLiteral("%D2")},
        {QStringLiteral("T"), QStringLiteral("%T")},
        {QStringLiteral("D"), datecode},
        {QStringLiteral("F"), path.baseName},
        {QStringLiteral("E"), path.extension},
        {QStringLiteral("P"), path.folder},
        {QStringLiteral("C"), current->templateCodec()},
        {QStringLiteral("I"), current->templateVideoText() + current->templateAspectText()},
        {QStringLiteral("A"), current->templateAudioText()},
        {QStringLiteral("U"), current->templateDurationText()},
    };
    return ReplaceTemplateCodes(inlayTemplate, codes);
}

QString PreviewNameTemplate(const QString &nameTemplate, const QString &datecodeFormat, TDateTime now)
{
    // Fixed sample values fill every code, so no file record is needed to show a name.
    const QString name = ReplaceTemplateCodes(
        nameTemplate,
        RenameCodes(QStringLiteral("Video"), QStringLiteral(".avi"), FormatDateTime(datecodeFormat, now),
                    QStringLiteral("0.54.32.10"), QStringLiteral("dvsd"), QStringLiteral("640x480"),
                    QStringLiteral("48000Hz 16bits stereo"), QStringLiteral("30s 12fr")));
    return MakeFileNameSafe(name);
}
