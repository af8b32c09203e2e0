/*
 * Implements a column whose elements lie in one typed container. elements provides the storage,
 * elementType says which container is alive in it, and labels names the codes of categorical
 * columns. dispatch maps an element type to its container type, and construction, destruction,
 * copying and most generic operations go through it. A container must be constructed before
 * elementType names it and destroyed before another takes its place; copyFrom and destroyStorage
 * keep to that order. Reads outside the column give missing values, and writes that do not fit are
 * ignored.
 */
#include "core/values/DataVector.h"

#include "core/values/MissingValues.h"
#include "core/values/TypedValue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// An empty object that carries a container type into a generic lambda, which recovers it through
// decltype(tag)::Container.
template <class C> struct StorageTag {
    using Container = C;
};

// The two kinds whose integers are codes into labels. Copies carry the labels along only for
// these.
bool isCategoricalType(int type)
{
    return type == TypeCategorical || type == TypeCategoricalArray;
}

// The element that stands for "missing" in each kind of storage.
char missingElement(const QVector<char>*) { return missingBool; }
int missingElement(const QVector<int>*) { return missingInt; }
qint64 missingElement(const QVector<qint64>*) { return missingInt64; }
double missingElement(const QVector<double>*) { return missingFloat64; }
QByteArray missingElement(const QVector<QByteArray>*) { return missingText(); }
float missingElement(const QVector<float>*) { return missingFloat; }
// A missing array element is an empty list, so arrays need no marker value of their own.
template <class T> QVector<T> missingElement(const QVector<QVector<T>>*) { return QVector<T>(); }
char missingElement(const QByteArray*) { return 0; }

// The null pointer is never followed; its type only selects the missingElement overload. The
// parentheses matter: braces would make QVector<int> a list of the two values n and the marker.
template <class C> C filledWithMissing(int n)
{
    return C(std::max(n, 0), missingElement(static_cast<const C*>(nullptr)));
}

// The value type DataVector::at gives for an element type.
int elementValueType(int elementType)
{
    // A single character is handed out as a one-byte text, so its value type is String.
    if (elementType == TypeCharacter)
        return TypeString;
    return DataVector::hasStorage(elementType) ? elementType : TypeInvalid;
}

} // namespace

// Calls f with the tag of the container used for elementType, or returns false without calling it.
// Categorical kinds share the integer containers, so f cannot tell them from plain integers. The
// body of f is compiled for every container listed here, and a new element type needs its case
// here before any generic method can handle it.
template <class F> bool DataVector::dispatch(int elementType, F&& f)
{
    switch (elementType) {
    case TypeBool: f(StorageTag<QVector<char>>()); return true;
    case TypeInt:
    case TypeCategorical: f(StorageTag<QVector<int>>()); return true;
    case TypeInt64: f(StorageTag<QVector<qint64>>()); return true;
    case TypeFloat64: f(StorageTag<QVector<double>>()); return true;
    case TypeString: f(StorageTag<QVector<QByteArray>>()); return true;
    case TypeFloat: f(StorageTag<QVector<float>>()); return true;
    case TypeIntArray:
    case TypeCategoricalArray: f(StorageTag<QVector<QVector<int>>>()); return true;
    case TypeFloatArray: f(StorageTag<QVector<QVector<float>>>()); return true;
    case TypeFloat64Array: f(StorageTag<QVector<QVector<double>>>()); return true;
    case TypeBoolArray: f(StorageTag<QVector<QVector<char>>>()); return true;
    case TypeStringArray: f(StorageTag<QVector<QVector<QByteArray>>>()); return true;
    case TypeCharacter: f(StorageTag<QByteArray>()); return true;
    default: return false;
    }
}

// The lambda does nothing; the answer is the return value of dispatch alone.
bool DataVector::hasStorage(int elementType)
{
    return dispatch(elementType, [](auto) {});
}

// Constructs no container. TypeInvalid records that, so the destructor has nothing to destroy.
DataVector::DataVector()
    : elementType(TypeInvalid)
{
}

DataVector::DataVector(const QVector<char>& bools)
    : elementType(TypeBool)
{
    // Placement new, because no container is alive in elements yet and an assignment would work on
    // raw memory. The other constructors do the same with their own member.
    new (&elements.bools) QVector<char>(bools);
}

DataVector::DataVector(const QVector<int>& ints)
    : elementType(TypeInt)
{
    new (&elements.ints) QVector<int>(ints);
}

DataVector::DataVector(const QVector<qint64>& int64s)
    : elementType(TypeInt64)
{
    new (&elements.int64s) QVector<qint64>(int64s);
}

DataVector::DataVector(const QVector<double>& float64s)
    : elementType(TypeFloat64)
{
    new (&elements.float64s) QVector<double>(float64s);
}

DataVector::DataVector(const QVector<QByteArray>& strings)
    : elementType(TypeString)
{
    new (&elements.strings) QVector<QByteArray>(strings);
}

DataVector::DataVector(const QVector<float>& floats)
    : elementType(TypeFloat)
{
    new (&elements.floats) QVector<float>(floats);
}

// The codes are not checked against the labels. A code outside the table is kept, and the readers
// below give "?" for it.
DataVector::DataVector(const QVector<int>& codes, const QVector<QByteArray>& labels)
    : elementType(TypeCategorical)
    , labels(labels)
{
    new (&elements.ints) QVector<int>(codes);
}

DataVector::DataVector(const QVector<QVector<int>>& intArrays)
    : elementType(TypeIntArray)
{
    new (&elements.intArrays) QVector<QVector<int>>(intArrays);
}

DataVector::DataVector(const QVector<QVector<float>>& floatArrays)
    : elementType(TypeFloatArray)
{
    new (&elements.floatArrays) QVector<QVector<float>>(floatArrays);
}

DataVector::DataVector(const QVector<QVector<double>>& float64Arrays)
    : elementType(TypeFloat64Array)
{
    new (&elements.float64Arrays) QVector<QVector<double>>(float64Arrays);
}

DataVector::DataVector(const QVector<QVector<char>>& boolArrays)
    : elementType(TypeBoolArray)
{
    new (&elements.boolArrays) QVector<QVector<char>>(boolArrays);
}

DataVector::DataVector(const QVector<QVector<QByteArray>>& stringArrays)
    : elementType(TypeStringArray)
{
    new (&elements.stringArrays) QVector<QVector<QByteArray>>(stringArrays);
}

// Shares its container type with the plain integer arrays; only elementType and the labels tell
// the two apart.
DataVector::DataVector(const QVector<QVector<int>>& codeLists, const QVector<QByteArray>& labels)
    : elementType(TypeCategoricalArray)
    , labels(labels)
{
    new (&elements.intArrays) QVector<QVector<int>>(codeLists);
}

// Stores one element per byte, unlike the constructor from a vector of QByteArray, where each
// element is a whole text.
DataVector::DataVector(const QByteArray& characters)
    : elementType(TypeCharacter)
{
    new (&elements.characters) QByteArray(characters);
}

// Makes n missing elements: TypeInt with n = 3 holds missingInt three times, and a negative n
// gives an empty column. For a type without storage the column stays TypeInvalid, which is why
// elementType is set only at the end.
DataVector::DataVector(int type, int n)
    : elementType(TypeInvalid)
{
    const int count = std::max(n, 0);
    switch (type) {
    case TypeCategorical:
        // Codes 0 naming the one label "?": every element reads as "?".
        new (&elements.ints) QVector<int>(count, 0);
        labels.append(missingText());
        break;
    case TypeCategoricalArray:
        // The lists start empty, which already means missing; the label is there for codes stored
        // later.
        new (&elements.intArrays) QVector<QVector<int>>(count);
        labels.append(missingText());
        break;
    default:
        if (!dispatch(type, [&](auto tag) {
                using C = typename decltype(tag)::Container;
                new (&store<C>()) C(filledWithMissing<C>(count));
            }))
            return;
        break;
    }
    elementType = type;
}

// Starts as TypeInvalid so that destroyStorage inside copyFrom finds no container to destroy.
DataVector::DataVector(const DataVector& other)
    : elementType(TypeInvalid)
{
    copyFrom(other);
}

// Assigning a column to itself is caught in copyFrom.
DataVector& DataVector::operator=(const DataVector& other)
{
    copyFrom(other);
    return *this;
}

DataVector::~DataVector()
{
    destroyStorage();
}

// The container was made by placement new, so its destructor has to be called by hand.
void DataVector::destroyStorage()
{
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        store<C>().~C();
    });
    // Marks the storage as raw again, so that a second call does nothing and no container is
    // destroyed twice. The labels are left alone.
    elementType = TypeInvalid;
}

// Expects raw storage: a container still alive here would be overwritten without being destroyed.
// An unknown type leaves elementType as it was.
void DataVector::constructEmpty(int type)
{
    if (dispatch(type, [&](auto tag) {
            using C = typename decltype(tag)::Container;
            new (&store<C>()) C();
        }))
        elementType = type;
}

// Replaces type, elements and labels together. The container is copy-constructed, so Qt shares the
// elements until one of the columns is changed.
void DataVector::copyFrom(const DataVector& source)
{
    if (&source == this)
        return;
    // Hold the source's labels first: the source may share them with this column.
    const QVector<QByteArray> sourceLabels = isCategoricalType(source.elementType)
        ? source.labels
        : QVector<QByteArray>();
    // The old container goes first because its type may differ from the source's. If the source
    // has no storage, the column remains TypeInvalid.
    destroyStorage();
    if (dispatch(source.elementType, [&](auto tag) {
            using C = typename decltype(tag)::Container;
            new (&store<C>()) C(source.store<C>());
        }))
        elementType = source.elementType;
    // For a source that is not categorical this clears any labels left from the previous contents.
    labels = sourceLabels;
}

void DataVector::releaseData()
{
    // Leaves an empty container of the same kind, so the column stays valid.
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        // Assigns to a live container instead of destroying it, so elementType and labels stay as
        // they are and size() becomes 0.
        store<C>() = C();
    });
}

// A column without storage has size 0, so the range checks in the other methods reject every index
// for it.
int DataVector::size() const
{
    int n = 0;
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        n = store<C>().size();
    });
    return n;
}

bool DataVector::validCode(int code) const
{
    return code >= 0 && code < labels.size();
}

TypedValue DataVector::at(int i) const
{
    // Outside the range the result is a missing value of the type that a valid index would have
    // given, so callers see one value type per column.
    if (i < 0 || i >= size())
        return setMissingOfType(elementValueType(elementType));
    switch (elementType) {
    // The value is first made as a boolean and then gets the raw byte, because a bool argument
    // could not carry missingBool.
    case TypeBool: {
        TypedValue value(false);
        value.payload.boolValue = elements.bools.at(i);
        return value;
    }
    case TypeInt: return TypedValue(elements.ints.at(i));
    case TypeInt64: return TypedValue(elements.int64s.at(i));
    case TypeFloat64: return TypedValue(elements.float64s.at(i));
    case TypeString: return TypedValue(elements.strings.at(i));
    case TypeFloat: return TypedValue(elements.floats.at(i));
    case TypeCategorical: {
        const int code = elements.ints.at(i);
        if (code == missingInt)
            return setMissingOfType(TypeCategorical);
        // A code that names no label keeps its value but reads as "?".
        return TypedValue(code, validCode(code) ? labels.at(code) : missingText());
    }
    case TypeIntArray: return TypedValue(elements.intArrays.at(i));
    case TypeFloatArray: return TypedValue(elements.floatArrays.at(i));
    case TypeFloat64Array: return TypedValue(elements.float64Arrays.at(i));
    case TypeBoolArray: return TypedValue(elements.boolArrays.at(i));
    case TypeStringArray: return TypedValue(elements.stringArrays.at(i));
    // The whole label table goes with each value, since the codes mean nothing without it.
    case TypeCategoricalArray: return TypedValue(elements.intArrays.at(i), labels);
    case TypeCharacter: return TypedValue(QByteArray(1, elements.characters.at(i)));
    default: return TypedValue();
    }
}

void DataVector::set(int i, const TypedValue& value)
{
    // The types must match exactly; nothing is converted, and a mismatch leaves the column
    // unchanged. A Character column is written through setByte instead.
    if (value.type != elementType || i < 0 || i >= size())
        return;
    const ValuePayload& p = value.payload;
    switch (elementType) {
    case TypeBool: elements.bools[i] = p.boolValue; break;
    case TypeInt: elements.ints[i] = p.intValue; break;
    case TypeInt64: elements.int64s[i] = p.int64Value; break;
    case TypeFloat64: elements.float64s[i] = p.float64Value; break;
    case TypeString: elements.strings[i] = p.bytes; break;
    case TypeFloat: elements.floats[i] = p.floatValue; break;
    // Only the code is stored. It is read against this column's labels from now on, whatever label
    // the value carried.
    case TypeCategorical: elements.ints[i] = p.categorical.code; break;
    case TypeIntArray: elements.intArrays[i] = p.intArray; break;
    case TypeFloatArray: elements.floatArrays[i] = p.floatArray; break;
    case TypeFloat64Array: elements.float64Arrays[i] = p.float64Array; break;
    case TypeBoolArray: elements.boolArrays[i] = p.boolArray; break;
    case TypeStringArray: elements.stringArrays[i] = p.stringArray; break;
    case TypeCategoricalArray: elements.intArrays[i] = p.categoricalArray.codes; break;
    default: break;
    }
}

void DataVector::set(int i, const DataVector& other, int j)
{
    if (other.elementType != elementType || j < 0 || j >= other.size())
        return;
    // Handled before the check on i, because setByte may lengthen a Character column, while the
    // other kinds accept only existing positions.
    if (elementType == TypeCharacter) {
        setByte(i, other.elements.characters.at(j));
        return;
    }
    if (i < 0 || i >= size())
        return;
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        const auto element = other.store<C>().at(j); // before detaching: other may be this
        store<C>()[i] = element;
    });
}

// Relies on its caller for equal element types and for both runs lying inside their columns.
template <class C> void DataVector::copyRun(int i, const DataVector& other, int start, int count)
{
    using T = typename std::decay<decltype(std::declval<const C&>().at(0))>::type;
    C& mine = store<C>();
    // Plain numbers can be moved as bytes. Texts and nested vectors count references to shared
    // data, so they have to go through their assignment operator.
    if constexpr (std::is_trivially_copyable<T>::value) {
        // The order of these two lines matters when other is this column: detaching may move the
        // elements, so the source pointer must be fetched afterwards. Copying 3 elements from 0 to
        // 1 then turns {1, 2, 3, 4} into {1, 1, 2, 3}.
        T* target = reinterpret_cast<T*>(mine.data()); // detaches first
        const T* source = reinterpret_cast<const T*>(other.store<C>().constData());
        // memmove: a copy within one column may overlap.
        std::memmove(target + i, source + start, size_t(count) * sizeof(T));
    } else {
        // The run keeps the old elements even when other is this column, so writing an overlapping
        // target does not disturb those still to be copied.
        const C run = other.store<C>().mid(start, count); // shares the elements
        for (int k = 0; k < count; ++k)
            mine[i + k] = run.at(k);
    }
}

void DataVector::set(int i, const DataVector& other, int start, int count)
{
    if (other.elementType != elementType || count < 1)
        return;
    // The sums are made in 64 bits so that values near INT_MAX cannot wrap round and pass. A run
    // that does not fit is refused as a whole, and a Character column does not grow here.
    if (i < 0 || start < 0 || qint64(start) + count > other.size() || qint64(i) + count > size())
        return;
    dispatch(elementType, [&](auto tag) {
        copyRun<typename decltype(tag)::Container>(i, other, start, count);
    });
}

// The only write that can extend a column, and only a Character one; a Bool column takes the byte
// at existing positions.
void DataVector::setByte(int i, char byte)
{
    if (i < 0)
        return;
    if (elementType == TypeCharacter) {
        QByteArray& bytes = elements.characters;
        if (i >= bytes.size()) {
            // i + 1 in the next step would overflow for this index.
            if (i == INT_MAX)
                return;
            // Fills the gap with zero bytes up to and including i: with 2 bytes and i = 5, four
            // are appended, and the last is then overwritten.
            bytes.append(QByteArray(i + 1 - bytes.size(), '\0'));
        }
        bytes[i] = byte;
    } else if (elementType == TypeBool && i < elements.bools.size()) {
        elements.bools[i] = byte;
    }
}

// Integer and categorical columns use the same container, so changing the tag is enough and the
// elements stay in place as codes. On false nothing has changed; calling it on a categorical
// column only replaces its labels.
bool DataVector::makeCategorical(const QVector<QByteArray>& newLabels)
{
    if (elementType != TypeInt && elementType != TypeCategorical)
        return false;
    labels = newLabels;
    elementType = TypeCategorical;
    return true;
}

// The same change of tag for lists of codes, which also share one container type.
bool DataVector::makeCategoricalArray(const QVector<QByteArray>& newLabels)
{
    if (elementType != TypeIntArray && elementType != TypeCategoricalArray)
        return false;
    labels = newLabels;
    elementType = TypeCategoricalArray;
    return true;
}

// Returns a reference, so another column type needs the static empty vector to refer to. labelsOut
// is overwritten in either case. The reference to the codes holds only as long as the column lives
// and keeps its container.
const QVector<int>& DataVector::categoricalData(QVector<QByteArray>& labelsOut) const
{
    static const QVector<int> none;
    labelsOut = labels;
    return elementType == TypeCategorical ? elements.ints : none;
}

const QVector<QVector<int>>& DataVector::categoricalArrayData(QVector<QByteArray>& labelsOut) const
{
    static const QVector<QVector<int>> none;
    labelsOut = labels;
    return elementType == TypeCategoricalArray ? elements.intArrays : none;
}

// Null for a column without storage. For array and text columns it points to the container
// objects, not to one flat run of numbers or characters. Changing the column may invalidate it.
const void* DataVector::constData() const
{
    const void* first = nullptr;
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        first = store<C>().constData();
    });
    return first;
}

QVector<QByteArray> DataVector::categoricalTexts() const
{
    if (elementType != TypeCategorical)
        return QVector<QByteArray>();
    const QVector<int>& codes = elements.ints;
    // Prefilled with "?", so codes without a label can simply be skipped: codes {1, 7, 0} with
    // labels {"a", "b"} give {"b", "?", "a"}.
    QVector<QByteArray> texts(codes.size(), missingText());
    for (int i = 0; i < codes.size(); ++i) {
        if (validCode(codes.at(i)))
            texts[i] = labels.at(codes.at(i));
    }
    return texts;
}

QVector<QVector<QByteArray>> DataVector::categoricalArrayLabels() const
{
    if (elementType != TypeCategoricalArray)
        return QVector<QVector<QByteArray>>();
    const QVector<QVector<int>>& lists = elements.intArrays;
    QVector<QVector<QByteArray>> result(lists.size());
    for (int i = 0; i < lists.size(); ++i) {
        const QVector<int>& codes = lists.at(i);
        // A reference into result, so the texts are filled in place.
        QVector<QByteArray>& texts = result[i];
        texts.reserve(codes.size());
        for (int code : codes)
            texts.append(validCode(code) ? labels.at(code) : missingText());
    }
    return result;
}

bool DataVector::isAllMissing() const
{
    // all_of is true for an empty range, so a column with storage but no elements counts as all
    // missing; a column without storage gives false below.
    const auto all = [](const auto& container, auto missing) {
        return std::all_of(container.cbegin(), container.cend(), missing);
    };
    switch (elementType) {
    case TypeBool: return all(elements.bools, [](char b) { return b == missingBool; });
    case TypeInt:
    // Only missingInt counts here. A code that names no label reads as "?" elsewhere but is not
    // taken as missing.
    case TypeCategorical: return all(elements.ints, [](int v) { return v == missingInt; });
    case TypeInt64: return all(elements.int64s, [](qint64 v) { return v == missingInt64; });
    case TypeFloat: return all(elements.floats, [](float v) { return v == missingFloat; });
    case TypeFloat64: return all(elements.float64s, [](double v) { return v <= missingFloat64; });
    case TypeString:
        return all(elements.strings, [](const QByteArray& s) { return s == missingText(); });
    case TypeCharacter: return all(elements.characters, [](char c) { return c == '?'; });
    case TypeIntArray:
    case TypeCategoricalArray: return all(elements.intArrays, [](const QVector<int>& a) { return a.isEmpty(); });
    case TypeFloatArray: return all(elements.floatArrays, [](const QVector<float>& a) { return a.isEmpty(); });
    case TypeFloat64Array:
        return all(elements.float64Arrays, [](const QVector<double>& a) { return a.isEmpty(); });
    case TypeBoolArray: return all(elements.boolArrays, [](const QVector<char>& a) { return a.isEmpty(); });
    case TypeStringArray:
        return all(elements.stringArrays, [](const QVector<QByteArray>& a) { return a.isEmpty(); });
    default: return false;
    }
}

// Gathers elements in the order of positions, which may repeat: {2, -1, 0, 2} on {10, 20, 30}
// gives 30, missing, 10, 30. The result is as long as positions.
DataVector DataVector::select(const QVector<int>& positions) const
{
    DataVector result;
    const int n = size();
    const int m = positions.size();
    if (!dispatch(elementType, [&](auto tag) {
            using C = typename decltype(tag)::Container;
            const C& source = store<C>();
            C gathered = filledWithMissing<C>(m);
            for (int k = 0; k < m; ++k) {
                // Positions outside the source (INT_MIN included) stay missing.
                const int p = positions.at(k);
                if (p >= 0 && p < n)
                    gathered[k] = source.at(p);
            }
            // Constructed straight into the result's raw storage; the type is set only after that.
            new (&result.store<C>()) C(std::move(gathered));
        }))
        return result;
    result.elementType = elementType;
    if (isCategoricalType(elementType))
        result.labels = labels;
    return result;
}

// A negative length means up to the end. The range is clipped, not refused: with 5 elements,
// mid(-2, 4) covers positions -2 to 1 and gives the first two, and mid(3, -1) gives the last two.
DataVector DataVector::mid(int start, int length) const
{
    if (!hasStorage(elementType))
        return DataVector();
    const int n = size();
    const qint64 count = length < 0 ? qint64(n) - start : qint64(length);
    const qint64 from = std::max<qint64>(start, 0);
    const qint64 to = std::min<qint64>(qint64(start) + count, n);
    if (from == 0 && to == n)
        return *this; // storage shared
    DataVector result;
    dispatch(elementType, [&](auto tag) {
        using C = typename decltype(tag)::Container;
        // When nothing is left, as for mid(9, 2) on 5 elements, an empty container is still built,
        // so the result keeps its element type.
        new (&result.store<C>()) C(from < to ? store<C>().mid(int(from), int(to - from)) : C());
    });
    result.elementType = elementType;
    if (isCategoricalType(elementType))
        result.labels = labels;
    return result;
}

// Column kinds with a matching array value are turned into it. The rest, among them Int64 and the
// array columns, are wrapped as a whole column.
TypedValue vectorToValue(const DataVector& column)
{
    switch (column.elementType) {
    case TypeBool: return TypedValue(column.elements.bools);
    case TypeInt: return TypedValue(column.elements.ints);
    case TypeFloat64: return TypedValue(column.elements.float64s);
    case TypeString: return TypedValue(column.elements.strings);
    case TypeFloat: return TypedValue(column.elements.floats);
    case TypeCategorical: return TypedValue(column.elements.ints, column.labels);
    // Uses the named factory because a QByteArray passed to the constructor makes a single text,
    // as DataVector::at relies on.
    case TypeCharacter: return TypedValue::fromByteArray(column.elements.characters);
    default: return TypedValue(column);
    }
}
