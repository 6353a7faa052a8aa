// A test's own constants are its cases, not vocabulary.
const unsigned char kRegRate = 99;
