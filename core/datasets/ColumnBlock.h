#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QVector>

#include <cstdint>

// One column in memory with its values packed as the file stores them.
// Owned by the column cache; refCount only counts holders.
struct ColumnBlock {
    enum Type { Bits = 1, Int32 = 2, Double = 3, Float = 4, Indexed = 5, TextList = 6, Coded = 21 };
    enum Format { GenotypeFormat = 1, BooleanFormat = 3 };

    uint8_t typeByte = 0; // type code in bits 0-4, format in bits 5-7
    QAtomicInt refCount;
    QByteArray values;
    QVector<QByteArray> texts;

    int type() const { return typeByte & 0x1F; }
    int format() const { return typeByte >> 5; }
    void setType(int type, int format) { typeByte = uint8_t((type & 0x1F) | (format << 5)); }

    bool isMissing(int i) const;
    int intValue(int i) const;
    double doubleValue(int i) const;
    float floatValue(int i) const;
    bool boolValue(int i) const;
    // Stores value at row i according to the block's type.
    void setValue(int row, int value);

    // Category index (type 5) or 2-bit code (type 21) of row i.
    int categoryIndex(int i) const;
    void release() { refCount.deref(); }

    // 17 + data bytes + (length + 12) per text: the charge against the budget.
    uint64_t cost() const;
};

// Gives a held block back when it goes out of scope.
class ColumnBlockHold
{
public:
    explicit ColumnBlockHold(ColumnBlock* block = nullptr) : held(block) {}
    ~ColumnBlockHold()
    {
        if (held)
            held->release();
    }
    ColumnBlockHold(const ColumnBlockHold&) = delete;
    ColumnBlockHold& operator=(const ColumnBlockHold&) = delete;
    ColumnBlock* get() const { return held; }
    ColumnBlock* operator->() const { return held; }

private:
    ColumnBlock* held;
};
