#pragma once

// One node of a centred interval tree (IbsIntervalTree): a level and the
// segments that contain it and no ancestor's center. Nodes refer to each
// other and to their segments by index into the tree's arrays.
struct IbsIntervalNode {
    int center = 0;
    int parent = -1;  // -1 at the root
    int left = -1;    // -1 when absent
    int right = -1;
    // The node's segments: positions first .. first + size - 1 of the
    // tree's by-start and by-end arrays.
    int first = 0;
    int size = 0;
};
