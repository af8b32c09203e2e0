#pragma once

#include "core/framework/VOptionsData.h"

#include <QObject>
#include <QVariant>

// Wraps one option set for an editor: changes fields by property name,
// copies the set first when other handles share it, and announces changes.
class VOptionsState : public QObject
{
    Q_OBJECT
public:
    explicit VOptionsState(const VOptionsValue& options = VOptionsValue(), QObject* parent = nullptr);
    ~VOptionsState() override;

    VOptionsValue options() const { return handle; }
    // Replaces the wrapped set, between optionsAboutToBeChanged and optionsChanged.
    void setOptions(const VOptionsValue& options);

    // Hooks around setOptions; empty here.
    virtual void optionsAboutToBeReplaced() {}
    virtual void optionsReplaced() {}

    // The wrapped set's property; invalid for an empty handle.
    virtual QVariant value(const char* name);
    // False, and nothing emitted, for an empty handle, an unknown or invalid
    // property, or the value the field already holds.
    virtual bool setValue(const char* name, const QVariant& value, bool notify = true);
    virtual QVariant propertyValue(const char* name);
    virtual bool setPropertyValue(const char* name, const QVariant& value, bool notify = true);

signals:
    void aboutToBeChanged();
    void changed();
    void optionsAboutToBeChanged();
    void optionsChanged();
    void valueAboutToBeChanged(const char* name);
    void valueChanged(const char* name);
    void propertyValueAboutToBeChanged(const char* name);
    void propertyValueChanged(const char* name);

public slots:
    void aboutToUpdate() { emit aboutToBeChanged(); }
    void update() { emit changed(); }
    // Called after a field of the set, or a property of this object, changed.
    virtual void updateValue(const char* name, QVariant value);
    virtual void updatePropertyValue(const char* name, QVariant value);

private:
    VOptionsValue handle;
};

// A hash over every property value, nested sets included.
uint optionsHash(const QObject* object);
// Same class and every property equal, nested sets compared by content.
bool optionsEqual(const QObject* a, const QObject* b);
