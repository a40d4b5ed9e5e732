#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class ChoiceChips;
class EspecialidadesProvider;
class QLabel;
class QVBoxLayout;

// The specialities one person attends, as chips to tick: the business's specialities and the
// ones already chosen. Choosing writes nothing: each change hands the whole new list to
// `alCambiar`, and the caller saves it with its form. With nothing chosen it says what that
// means (for the signed-in user's own account, or for anybody else's). Draws itself again
// when the holder notifies.
class SelectorEspecialidades : public QWidget {
    Q_OBJECT
public:
    SelectorEspecialidades(EspecialidadesProvider& especialidades, QStringList elegidas,
                           std::function<void(const QStringList&)> alCambiar, bool esMiCuenta,
                           QWidget* parent = nullptr);

    const QStringList& elegidas() const { return elegidas_; }

private:
    void pintar();

    EspecialidadesProvider& especialidades_;
    QStringList elegidas_;
    std::function<void(const QStringList&)> alCambiar_;
    bool esMiCuenta_;
    QVBoxLayout* lugar_ = nullptr;
    QWidget* contenido_ = nullptr;
};
