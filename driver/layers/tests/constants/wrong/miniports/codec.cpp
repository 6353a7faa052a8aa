enum : unsigned char {
    kRegRate = 2,  // disagrees
};
