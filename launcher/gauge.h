#pragma once

#include <QColor>
#include <QWidget>

namespace orvane {

// A thin horizontal progress bar without border or text: the filled part in the fill colour, the rest
// in the background colour.
class GaugeBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GaugeBar)
public:
    GaugeBar(const QColor& fill, const QColor& background, QWidget* parent = nullptr);

    // A negative maximum counts as 0; the position is kept between 0 and the maximum.
    void SetMax(qint64 maximum);
    void SetPos(qint64 position);
    qint64 Max() const { return max_; }
    qint64 Pos() const { return pos_; }
    // Width in pixels of the filled part.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor background_;
    qint64 max_ = 100;
    qint64 pos_ = 0;
};

} // namespace orvane
