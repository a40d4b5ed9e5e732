#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;

// A compact tick row: a check box, then a title and a muted subtitle (none when empty), both
// plain text; a click anywhere on the row ticks or unticks it.
class FilaDeMarca : public QWidget {
    Q_OBJECT
public:
    FilaDeMarca(const QString& titulo, const QString& subtitulo, QWidget* parent = nullptr);

    bool isChecked() const;
    // Ticks or unticks it; toggled() says only what the user does.
    void setChecked(bool marcada);
    QCheckBox* casilla() const { return casilla_; }
    QString titulo() const;
    QString subtitulo() const;

Q_SIGNALS:
    // After the user ticked or unticked it.
    void toggled(bool marcada);

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override;

private:
    QCheckBox* casilla_;
    QLabel* titulo_;
    QLabel* subtitulo_;
};
