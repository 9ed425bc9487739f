#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <unordered_set>

namespace quillmere {

// Names the documents spell (companies, products, people), grouped by a crude sound key, so that
// a question with a misheard name ("Quantify") can be corrected to the documents' spelling
// ("Kvantify") before it is searched.
class NameIndex
{
public:
    // Rebuilds from the passage texts (labels included).
    void rebuild(const QStringList& passages);
    // The number of passages of the last rebuild; -1 before the first.
    qsizetype chunkCount() const { return chunkCount_; }

    // The question with every word that the documents lack but that sounds like exactly one of
    // their names replaced by that name.
    QString correcting(const QString& question) const;

    const QHash<QString, QStringList>& nameKeys() const { return nameKeys_; }

    // The capitalised words of the passages that read as names, best first.
    static QStringList documentNames(const QStringList& passages, qsizetype limit);
    static QString soundKey(const QString& word);
    static bool withinOneEdit(const QString& a, const QString& b);
    // Month and weekday names of the call languages, which are capitalised but never names.
    static const QSet<QString>& calendarWords();

    // A rebuild hashes every word of every passage: a faster hash than QHash's pays off there.
    struct StringHash
    {
        size_t operator()(const QString& text) const noexcept;
    };
    template <typename Value> using WordMap = std::unordered_map<QString, Value, StringHash>;
    using WordSet = std::unordered_set<QString, StringHash>;

private:
    QHash<QString, QStringList> nameKeys_;
    WordSet documentWords_;
    qsizetype chunkCount_ = -1;
};

} // namespace quillmere
