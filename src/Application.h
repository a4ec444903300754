// placeholder
int runApplication(int argc, char** argv);
