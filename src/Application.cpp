// placeholder
int runApplication(int, char**) { return 0; }
