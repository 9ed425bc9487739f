#pragma once

#include <QWidget>

#include <optional>
#include <utility>

namespace quillmere {

class QMText;

// The user's share of the speaking time as an accent part of a bar, with an optional target band,
// and a caption that says both shares.
class QMTalkRatioBar : public QWidget
{
    Q_OBJECT
public:
    using Target = std::pair<double, double>;
    // The share of talk time a seller aims for, both ends included.
    static constexpr Target salesTarget{0.35, 0.45};

    explicit QMTalkRatioBar(double micFraction, const std::optional<Target>& target = std::nullopt,
                            QWidget* parent = nullptr);

    void setValues(double micFraction, const std::optional<Target>& target);
    double micFraction() const { return micFraction_; }
    std::optional<Target> target() const { return target_; }
    QString caption() const;
    static constexpr int barHeight = 6;

private:
    class Strip;
    double micFraction_ = 0;
    std::optional<Target> target_;
    Strip* strip_;
    QMText* caption_;
};

} // namespace quillmere
