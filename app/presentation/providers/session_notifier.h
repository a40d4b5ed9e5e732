#pragma once

#include <QObject>

// The base of the state holders: listeners connect to changed(), and a disposed holder
// notifies nobody, so late results of its work never reach a view.
class SessionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool disposed() const { return disposed_; }

    // Holders that override it call it last.
    virtual void dispose();

Q_SIGNALS:
    void changed();

protected:
    void notifyListeners();

private:
    bool disposed_ = false;
};
