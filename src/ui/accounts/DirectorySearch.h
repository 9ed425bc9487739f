#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillmere {

// Finds the rows of a directory list as the user types. Each row's search texts are lower-cased
// once, when the directory changes; a keystroke then only tests containment, and a query that
// extends the previous one tests only the rows that previous one let through.
class DirectorySearch
{
public:
    // keys[i]: the lower-cased texts row i is found by. Forgets the previous query.
    void setKeys(QList<QStringList> keys);
    qsizetype size() const { return keys_.size(); }

    // The rows, in their order, one of whose texts contains the normalised query; every row
    // for an empty one.
    const QList<qsizetype>& filter(const QString& query);

private:
    QList<QStringList> keys_;
    QString lastQuery_;
    QList<qsizetype> lastRows_;
    bool hasLast_ = false;
};

} // namespace quillmere
