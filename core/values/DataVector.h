#ifndef CORE_VALUES_DATAVECTOR_H
#define CORE_VALUES_DATAVECTOR_H

#include "core/values/ValueType.h"

#include <QByteArray>
#include <QVector>

class TypedValue;

// Element storage of a column; the live member is chosen by the column's
// elementType. Categorical columns use ints (codes), Categorical Array
// columns intArrays (code lists); TypeCharacter uses characters.
union DataVectorElements {
    DataVectorElements() {}
    ~DataVectorElements() {}

    QVector<char> bools;
    QVector<int> ints;
    QVector<qint64> int64s;
    QVector<double> float64s;
    QVector<QByteArray> strings;
    QVector<float> floats;
    QVector<QVector<int>> intArrays;
    QVector<QVector<float>> floatArrays;
    QVector<QVector<double>> float64Arrays;
    QVector<QVector<char>> boolArrays;
    QVector<QVector<QByteArray>> stringArrays;
    QByteArray characters;
};

// A typed column: elements of one ValueType in one implicitly shared
// container, plus the labels of the categorical types. Copies share the
// container; every write detaches first.
class DataVector
{
public:
    DataVector(); // empty TypeInvalid column
    explicit DataVector(const QVector<char>& bools);
    explicit DataVector(const QVector<int>& ints);
    explicit DataVector(const QVector<qint64>& int64s);
    explicit DataVector(const QVector<double>& float64s);
    explicit DataVector(const QVector<QByteArray>& strings);
    explicit DataVector(const QVector<float>& floats);
    DataVector(const QVector<int>& codes, const QVector<QByteArray>& labels);
    explicit DataVector(const QVector<QVector<int>>& intArrays);
    explicit DataVector(const QVector<QVector<float>>& floatArrays);
    explicit DataVector(const QVector<QVector<double>>& float64Arrays);
    explicit DataVector(const QVector<QVector<char>>& boolArrays);
    explicit DataVector(const QVector<QVector<QByteArray>>& stringArrays);
    DataVector(const QVector<QVector<int>>& codeLists, const QVector<QByteArray>& labels);
    explicit DataVector(const QByteArray& characters);
    // n missing elements of the type; an empty TypeInvalid column for types
    // without storage.
    DataVector(int elementType, int n);

    DataVector(const DataVector& other);
    DataVector& operator=(const DataVector& other);
    ~DataVector();

    // The elements of an array value (Byte Array: Character) sharing its
    // storage; an empty TypeInvalid column for other values (ValueText.cpp).
    explicit DataVector(const TypedValue& value);

    // Equality and ordering of whole columns (ValueCompare.cpp).
    bool operator==(const DataVector& other) const;
    bool operator!=(const DataVector& other) const;
    bool operator<(const DataVector& other) const;

    // Whether the element type has element storage.
    static bool hasStorage(int elementType);

    // Becomes a copy of source sharing its storage (labels only for the
    // categorical types); a source without storage gives an empty TypeInvalid
    // column.
    void copyFrom(const DataVector& source);
    // Drops this column's reference to its storage (it becomes empty);
    // elementType and labels stay.
    void releaseData();

    int size() const;

    // Out-of-range indices read the missing value and write nothing.
    TypedValue at(int i) const;
    void set(int i, const TypedValue& value);
    void set(int i, const DataVector& other, int j);
    void set(int i, const DataVector& other, int start, int count);
    void setByte(int i, char byte);

    // Relabels an Int (or Categorical) column as Categorical, respectively an
    // Int Array (or Categorical Array) column as Categorical Array; false and
    // no change for any other element type.
    bool makeCategorical(const QVector<QByteArray>& newLabels);
    bool makeCategoricalArray(const QVector<QByteArray>& newLabels);

    // Codes of a Categorical, respectively Categorical Array, column (an
    // empty vector for other columns); copies the labels into labelsOut.
    const QVector<int>& categoricalData(QVector<QByteArray>& labelsOut) const;
    const QVector<QVector<int>>& categoricalArrayData(QVector<QByteArray>& labelsOut) const;

    // First element of the storage, null for element types without storage.
    const void* constData() const;

    // One text per element of a Categorical column: its label, or "?" for a
    // missing code or one that indexes no label.
    QVector<QByteArray> categoricalTexts() const;
    // Per element of a Categorical Array column, the label of every code.
    QVector<QVector<QByteArray>> categoricalArrayLabels() const;

    bool isAllMissing() const;
    DataVector select(const QVector<int>& positions) const;
    DataVector mid(int start, int length) const;

    // Element conversions of Bool, Int, Float64, String, Float and
    // Categorical (codes) columns; floats are truncated, every non-zero
    // number is true (ArrayConversion.cpp).
    QVector<double> toFloat64Vector(bool* ok) const;
    QVector<int> toIntVector(bool* ok) const;
    QVector<float> toFloatVector(bool* ok) const;
    QVector<char> toBoolVector(bool* ok) const;

    // Estimated element bytes (MemorySize.cpp).
    unsigned int memorySize() const;

    int elementType;
    QVector<QByteArray> labels;
    DataVectorElements elements;

private:
    template <class C> C& store() { return *reinterpret_cast<C*>(&elements); }
    template <class C> const C& store() const { return *reinterpret_cast<const C*>(&elements); }
    template <class F> static bool dispatch(int elementType, F&& f);
    void constructEmpty(int type);
    void destroyStorage();
    bool validCode(int code) const;
    template <class C> void copyRun(int i, const DataVector& other, int start, int count);
};

// The array value of the same elements, sharing the storage; element types
// without an array type of their own give a TypeDataVector value.
TypedValue vectorToValue(const DataVector& column);

#endif
