// The figures answer of the CRM ("flag:group:x:month:y:week:monthSales:monthRank[:daySales:dayRank]"):
// any answer, decoded as an answer without a charset is (UTF-8 where valid, else GBK), either
// changes nothing or fills the panels with the answer's own fields.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "client/workspace/WorkspaceRules.h"
#include "fuzz/FuzzSupport.h"

using q5::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString reply =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto figures = q5::workspace::ParseFigures(reply);
    const QStringList fields = reply.split(u':');
    Require(figures.has_value() == (fields.size() >= 9),
            "an answer with all its fields, and only such, is shown");
    if (!figures)
        return 0;
    Require(figures->panel1.value_or(QString()) == fields[1], "the group panel shows the group field");
    Require(figures->monthChampion.value_or(QString()) == fields[3], "the month badge shows the month field");
    Require(figures->weekChampion.value_or(QString()) == fields[5], "the week badge shows the week field");
    Require(figures->panel3.contains(fields[6]) && figures->panel3.endsWith(fields[7]),
            "the month panel shows the month's sales and rank");
    Require(figures->panel4.has_value() == (fields.size() > 9),
            "today's figures show when the answer has them");
    if (figures->panel4) {
        Require(figures->panel4->contains(fields[8]) && figures->panel4->endsWith(fields[9]),
                "the day panel shows the day's sales and rank");
    }
    return 0;
}
