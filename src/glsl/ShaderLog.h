// ShaderLog: the console format of every shader and program log, for the Application's three
// programs and the text renderer's one. A log is one header line "===== <title> =====", the info
// log GL keeps for the object (at most 2047 characters) and a newline, on standard output,
// flushed. Both need the object's context current.
#ifndef SHADER_LOG_H
#define SHADER_LOG_H

// Writes the log of a shader that did not compile; nothing for one that did. Returns whether it
// compiled.
bool printCompileLog(unsigned int shader, const char* title);
// Writes the log of a program that did not link; nothing for one that did. Returns whether it
// linked.
bool printLinkLog(unsigned int program, const char* title);

#endif
