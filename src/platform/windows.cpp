// Windows implementation of the platform interface.
#ifdef _WIN32
#endif
