#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

// An INI file read and written by the private-profile rules that operators' and games' files rely on:
// - a line ends at CR, LF, CR LF or LF CR;
// - a section header is a line that, blanks dropped, starts with "[" and holds a "]"; its name is what
//   lies between the first "[" and the last "]";
// - blanks (space, TAB, VT, FF, CR and the DOS end-of-file mark ^Z) around names and values are dropped;
// - a value ends at a NUL; one in a matching pair of quotes is read without them; at most 2047 of its
//   characters are read;
// - section and key names are compared after Unicode case folding, by reads and writes alike;
// - the first of duplicate sections and keys wins, and lines without "=" are no keys. There are no
//   inline comments.
// Files are 8-bit text in the locale's encoding, or UTF-16 behind a byte-order mark; text in memory may
// be read as UTF-8 instead (EightBit::Utf8).
//
// The file is read once when the object is made. Every write re-reads the file, changes only the lines
// of its own key, and replaces the file atomically, so a failed write never leaves a truncated file.
class IniFile final {
public:
    static constexpr qsizetype MaxValueLength = 2047;

    // How 8-bit text is decoded: in the locale's encoding (the ANSI code page on Windows), or as UTF-8 when
    // it all is, else in the locale's encoding (a list written by a tool in its code page).
    enum class EightBit { Locale, Utf8 };

    explicit IniFile(QString path);
    // Text already in memory (a downloaded file), read by the same rules; it has no path to write to.
    static IniFile FromBytes(const QByteArray& bytes, EightBit eightBit = EightBit::Locale);

    const QString& path() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    // The value read as text, then converted by the integer rules; anything else yields `fallback`.
    qint64 ReadInteger(const QString& section, const QString& key, qint64 fallback) const;
    // The names of the keys that a read of `section` can find, case-folded, in no particular order.
    QStringList KeyNames(const QString& section) const;

    // Raise Error "Unable to write to <path>" when the file cannot be written, or when the section, key
    // or value holds a CR or LF, the key a "=", or the line would read as a section header: each would
    // smuggle in another key or section.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, qint64 value);
    void DeleteKey(const QString& section, const QString& key);

private:
    enum class Encoding { Local8Bit, Utf8, Utf16LE, Utf16BE };
    struct Line {
        QString text;       // decoded, without its line end
        QByteArray content; // the bytes on disk before the line end
        QByteArray end;     // the line end's bytes on disk; empty on a last line without one
    };
    struct Document {
        Encoding encoding = Encoding::Local8Bit;
        QByteArray bom;
        QList<Line> lines;
    };
    struct KeyPos {
        qsizetype section = -1;  // line index of the section header
        qsizetype key = -1;      // line index of the key, -1 when missing
        qsizetype insertAt = -1; // where a new key of this section goes
    };

    IniFile() = default;
    static Document load(const QString& path);
    static Document parse(const QByteArray& bytes, EightBit eightBit = EightBit::Locale);
    static QString sectionName(const QString& line, bool& isSection);
    static bool keyLine(const QString& line, QString& key, QString& value);
    static QByteArray encode(Encoding encoding, const QString& text);
    static QByteArray lineEnd(const Document& doc);
    static Line makeLine(Encoding encoding, const QString& text, const QByteArray& end);
    static KeyPos find(const Document& doc, const QString& section, const QString& key);
    void index();
    void save(const Document& doc) const;
    [[noreturn]] void refuse() const;

    QString path_;
    Document doc_;
    QHash<QString, QHash<QString, QString>> values_; // folded section name -> folded key name -> value
};

} // namespace orvane
