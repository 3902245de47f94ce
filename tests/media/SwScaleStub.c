/* Stands in for the picture library in the loader's tests: it exports the
   first names of that library's entry-point list but not sws_get_class, so
   binding it must fail on that name. */
void sws_freeContext(void) {}
void sws_getCachedContext(void) {}
void sws_getContext(void) {}
void sws_scale(void) {}
