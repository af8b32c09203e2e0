#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// A set of small non-negative integers in order of first insertion; clearing
// costs the number of members, and a repeated value costs one test.
class IndexSet {
public:
    // Room for the values 0..n; the set becomes empty.
    void resize(int n);
    // False when v is already a member.
    bool add(int v)
    {
        Q_ASSERT(v >= 0 && v < int(m_flags.size()));
        if (m_flags[size_t(v)])
            return false;
        m_flags[size_t(v)] = 1;
        m_members[size_t(m_size++)] = v;
        return true;
    }
    // Calls feed(add) once, where add(v) adds v as add() does. The set's
    // arrays are held in locals meanwhile: a byte store may alias anything,
    // so members reached through the set would be reloaded after every flag.
    // No branch: most values are repeats in no predictable order, and a
    // mispredicted test stalled the loads of the values that follow. The
    // value is written past the members every time and kept only when new
    // (members has a spare slot for that write).
    template <typename Feed>
    void addEach(Feed feed)
    {
        unsigned char* flags = m_flags.data();
        int* members = m_members.data();
        int size = m_size;
        feed([flags, members, &size](int v) {
            members[size] = v;
            size += 1 - flags[v];
            flags[v] = 1;
        });
        m_size = size;
    }
    // Adds values[0..n) in order, as add() would one at a time. Made for
    // many values with few distinct ones among them, as the edges of a
    // level's identity-by-state haplotypes are.
    void addAll(const uint8_t* values, int n);
    void addAll(const uint16_t* values, int n);
    void addAll(const uint32_t* values, int n);
    void clear();

    int at(int i) const { return m_members[size_t(i)]; }
    // The members in order of first insertion, size() of them.
    const int* members() const { return m_members.data(); }
    int size() const { return m_size; }
    bool contains(int v) const { return v >= 0 && v < int(m_flags.size()) && m_flags[size_t(v)] != 0; }

private:
    template <typename T>
    void addAllOf(const T* values, int n);

    std::vector<unsigned char> m_flags;
    std::vector<int> m_members;
    int m_size = 0;
};
