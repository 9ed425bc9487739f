#pragma once

// Test knobs shared by the model endpoints: the JSON file named by LLAMA_STANDIN_FIXTURE,
// read again on every request so a test can change the replies while the server runs.
//
//   {
//     "embedding": {"dimension": 768,                   // hashed bag-of-words size
//                   "form": "nested" | "flat",          // reply shape, nested by default
//                   "vectors": {"search_document: …": [floats]},   // exact vectors by content
//                   "rules": [Rule…]},                  // matched against the content
//     "rerank":    {"scores": [{"query": "…", "document": "…", "score": 0.9}],
//                   "rules": [Rule…]},                  // matched against the query
//     "chat":      {"rules": [Rule…]}                   // matched against the prompt
//   }
//
// A Rule applies when its "contains" text (absent: any) occurs in the request's text and it has
// not yet been used "times" times (absent: no limit); the first that applies wins. It may set
// "delayMs" (hold the reply), "heldUntilHangUp" (true: hold the reply until the client closes
// the connection, logging {"event":"held"} when it starts and {"event":"hung-up"} when the
// client went, both with the rule's "contains"; given up after two minutes), "status" and
// "body" (send these raw bytes instead of a reply), "vector" (embedding) or "content" (chat
// reply).

#include <httplib.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace standin {

// The section of the fixture for one endpoint; empty when there is no fixture.
QJsonObject fixtureSection(const char* name);

// The first rule of `section` whose "contains" occurs in `text`.
std::optional<QJsonObject> matchingRule(const QJsonObject& section, const QString& text);

// Counts one use of a rule with a "times" limit; false once the limit is reached.
bool takeRuleUse(const QJsonObject& rule);

// Waits "delayMs" and, when the rule sets "status" or "body", answers with them; returns
// whether the response is made.
bool applyRule(const QJsonObject& rule, const httplib::Request& request,
               httplib::Response& response);

// Lower-cased runs of letters and digits.
QStringList words(const QString& text);

QByteArray toBytes(const std::string& text);
std::string toStd(const QByteArray& bytes);

} // namespace standin
