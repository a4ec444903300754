// The fixed GL state of the scene and the four programs that draw the sphere.
#include "Platform.h"

#include <cstdio>

#include "Application.h"
#include "ShaderLog.h"

void initGL() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);  // defaults kept: back faces culled, counter-clockwise is front
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    Platform::clearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    // Mipmapped cube-map lookups near a face edge would otherwise filter within one face only
    // and show the cube's edges as seams on the right sphere.
    Platform::enableSeamlessCubeMaps();
}

// Every vertex shader hands the fragment shader the eye-space position and normal. The normal
// matrix is the model-view matrix without its translation (frame sets it so), which is why the
// normal can be transformed with w = 1.
const char* vsSource1 = R"(
// Lit sphere: eye-space position and normal for per-fragment lighting.
#version 330
uniform mat4 matrixModelView;
uniform mat4 matrixNormal;
uniform mat4 matrixModelViewProjection;
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec3 vertexNormal;
layout(location = 2) in vec2 vertexTexCoord;
out vec3 esVertex;
out vec3 esNormal;
void main()
{
    esVertex = vec3(matrixModelView * vec4(vertexPosition, 1.0));
    esNormal = vec3(matrixNormal * vec4(vertexNormal, 1.0));
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// Blinn-Phong in eye space. A light whose w is 0 is directional.
const char* fsSource1 = R"(
// Lit sphere: Blinn-Phong with one light.
#version 330
uniform vec4 lightPosition;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform float materialShininess;
in vec3 esVertex;
in vec3 esNormal;
out vec4 fragColor;
void main()
{
    vec3 normal = normalize(esNormal);
    vec3 view = normalize(-esVertex);
    vec3 light;
    if(lightPosition.w == 0.0)
        light = normalize(lightPosition.xyz);
    else
        light = normalize(lightPosition.xyz - esVertex);
    vec3 halfVector = normalize(light + view);
    vec4 color = materialAmbient * lightAmbient;
    float dotNL = max(dot(normal, light), 0.0);
    color += materialDiffuse * lightDiffuse * dotNL;
    float dotNH = max(dot(normal, halfVector), 0.0);
    color += materialSpecular * lightSpecular * pow(dotNH, materialShininess);
    fragColor = color;
}
)";

const char* vsSource2 = R"(
// Textured sphere: as the lit one, plus the texture coordinate.
#version 330
uniform mat4 matrixModelView;
uniform mat4 matrixNormal;
uniform mat4 matrixModelViewProjection;
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec3 vertexNormal;
layout(location = 2) in vec2 vertexTexCoord;
out vec3 esVertex;
out vec3 esNormal;
out vec2 texCoord0;
void main()
{
    esVertex = vec3(matrixModelView * vec4(vertexPosition, 1.0));
    esNormal = vec3(matrixNormal * vec4(vertexNormal, 1.0));
    texCoord0 = vertexTexCoord;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// The texture multiplies the ambient and diffuse terms; the highlight stays untextured.
const char* fsSource2 = R"(
// Textured sphere: Blinn-Phong times the 2D texture map0.
#version 330
uniform vec4 lightPosition;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform float materialShininess;
uniform sampler2D map0;
in vec3 esVertex;
in vec3 esNormal;
in vec2 texCoord0;
out vec4 fragColor;
void main()
{
    vec3 normal = normalize(esNormal);
    vec3 view = normalize(-esVertex);
    vec3 light;
    if(lightPosition.w == 0.0)
        light = normalize(lightPosition.xyz);
    else
        light = normalize(lightPosition.xyz - esVertex);
    vec3 halfVector = normalize(light + view);
    vec4 color = materialAmbient * lightAmbient;
    float dotNL = max(dot(normal, light), 0.0);
    color += materialDiffuse * lightDiffuse * dotNL;
    color *= texture(map0, texCoord0);
    float dotNH = max(dot(normal, halfVector), 0.0);
    color += materialSpecular * lightSpecular * pow(dotNH, materialShininess);
    fragColor = color;
}
)";

// The object-space position is the cube-map direction of mode 1, so the map turns with the
// sphere.
const char* vsSource3 = R"(
// Cube-mapped sphere: as the lit one, plus the object-space position.
#version 330
uniform mat4 matrixModelView;
uniform mat4 matrixNormal;
uniform mat4 matrixModelViewProjection;
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec3 vertexNormal;
out vec3 esVertex;
out vec3 esNormal;
out vec3 osVertex;
void main()
{
    esVertex = vec3(matrixModelView * vec4(vertexPosition, 1.0));
    esNormal = vec3(matrixNormal * vec4(vertexNormal, 1.0));
    osVertex = vertexPosition;
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// Refraction takes the vector towards the eye, not the incident one that refract is meant for.
// Off the centre of the sphere the lookup then bends the other way and shows more of the cube
// map around it: the look the right sphere is drawn with.
const char* fsSource3 = R"(
// Cube-mapped sphere: Blinn-Phong times the cube map map0, looked up by cubemapMode:
// 1 object-space position, 2 reflected view vector, 3 refracted view vector.
#version 330
uniform vec4 lightPosition;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform float materialShininess;
uniform samplerCube map0;
uniform int cubemapMode;
in vec3 esVertex;
in vec3 esNormal;
in vec3 osVertex;
out vec4 fragColor;
void main()
{
    vec3 normal = normalize(esNormal);
    vec3 view = normalize(-esVertex);
    vec3 light;
    if(lightPosition.w == 0.0)
        light = normalize(lightPosition.xyz);
    else
        light = normalize(lightPosition.xyz - esVertex);
    vec3 halfVector = normalize(light + view);
    vec4 color = materialAmbient * lightAmbient;
    float dotNL = max(dot(normal, light), 0.0);
    color += materialDiffuse * lightDiffuse * dotNL;
    vec3 texCoord;
    if(cubemapMode == 1)
        texCoord = osVertex;
    else if(cubemapMode == 2)
        texCoord = reflect(-view, normal);
    else if(cubemapMode == 3)
        texCoord = refract(view, normal, 1.0/1.52);
    color *= texture(map0, texCoord);
    float dotNH = max(dot(normal, halfVector), 0.0);
    color += materialSpecular * lightSpecular * pow(dotNH, materialShininess);
    fragColor = color;
}
)";

// The grid pictures' colour scale (docs/scripts/grid_pictures.py): ColorBrewer's eleven-class
// red-blue from dark blue at 0.4 times the mean cell area through white at the mean to dark red at
// 2.5 times, placed by sign(ln a) sqrt(|ln a|), so that both a grid whose cells span 0.4 to 1.9
// and one within 5 percent of the mean show. The colour is the cell's, computed once per vertex.
const char* vsSource4 = R"(
// Area-coloured sphere: as the lit one, plus the colour of the cell's area over the mean.
#version 330
uniform mat4 matrixModelView;
uniform mat4 matrixNormal;
uniform mat4 matrixModelViewProjection;
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec3 vertexNormal;
layout(location = 3) in float vertexArea;
out vec3 esVertex;
out vec3 esNormal;
flat out vec3 areaColour;
const vec3 scale[11] = vec3[11](
    vec3(5.0, 48.0, 97.0), vec3(33.0, 102.0, 172.0), vec3(67.0, 147.0, 195.0),
    vec3(146.0, 197.0, 222.0), vec3(209.0, 229.0, 240.0), vec3(247.0, 247.0, 247.0),
    vec3(253.0, 219.0, 199.0), vec3(244.0, 165.0, 130.0), vec3(214.0, 96.0, 77.0),
    vec3(178.0, 24.0, 43.0), vec3(103.0, 0.0, 31.0));
void main()
{
    float logarithm = log(max(vertexArea, 1e-9));
    // ln 2.5 = -ln 0.4: the two ends of the scale lie at the same spread.
    float spread = sign(logarithm) * sqrt(abs(logarithm)) / sqrt(log(2.5));
    float position = clamp(0.5 + 0.5 * spread, 0.0, 1.0) * 10.0;
    int below = min(int(position), 9);
    areaColour = mix(scale[below], scale[below + 1], position - float(below)) / 255.0;
    esVertex = vec3(matrixModelView * vec4(vertexPosition, 1.0));
    esNormal = vec3(matrixNormal * vec4(vertexNormal, 1.0));
    gl_Position = matrixModelViewProjection * vec4(vertexPosition, 1.0);
}
)";

// Lit as the textured sphere, the area's colour in the texture's place.
const char* fsSource4 = R"(
// Area-coloured sphere: Blinn-Phong times the cell's colour.
#version 330
uniform vec4 lightPosition;
uniform vec4 lightAmbient;
uniform vec4 lightDiffuse;
uniform vec4 lightSpecular;
uniform vec4 materialAmbient;
uniform vec4 materialDiffuse;
uniform vec4 materialSpecular;
uniform float materialShininess;
in vec3 esVertex;
in vec3 esNormal;
flat in vec3 areaColour;
out vec4 fragColor;
void main()
{
    vec3 normal = normalize(esNormal);
    vec3 view = normalize(-esVertex);
    vec3 light;
    if(lightPosition.w == 0.0)
        light = normalize(lightPosition.xyz);
    else
        light = normalize(lightPosition.xyz - esVertex);
    vec3 halfVector = normalize(light + view);
    vec4 color = materialAmbient * lightAmbient;
    float dotNL = max(dot(normal, light), 0.0);
    color += materialDiffuse * lightDiffuse * dotNL;
    color *= vec4(areaColour, 1.0);
    float dotNH = max(dot(normal, halfVector), 0.0);
    color += materialSpecular * lightSpecular * pow(dotNH, materialShininess);
    fragColor = color;
}
)";

namespace {

// The names of the uniforms in UniformSlot order: entry i of every location table.
const char* const uniformNames[uniformCount3] = {"matrixModelView",   "matrixModelViewProjection",
                                                 "matrixNormal",      "lightPosition",
                                                 "lightAmbient",      "lightDiffuse",
                                                 "lightSpecular",     "materialAmbient",
                                                 "materialDiffuse",   "materialSpecular",
                                                 "materialShininess", "map0",
                                                 "cubemapMode"};

// The light and the material never change after start-up; only the matrices and the cube-map
// mode are uploaded per draw.
void setStartupUniforms(const int* uniforms, int count) {
    const float lightPosition[] = {0, 0, 1, 0};  // directional, from the viewer's side
    const float lightAmbient[] = {0.5f, 0.5f, 0.5f, 1};
    const float lightDiffuse[] = {0.7f, 0.7f, 0.7f, 1};
    const float lightSpecular[] = {1, 1, 1, 1};
    const float materialAmbient[] = {0.5f, 0.5f, 0.5f, 1};
    const float materialDiffuse[] = {0.9f, 0.9f, 0.9f, 1};
    const float materialSpecular[] = {0.7f, 0.7f, 0.7f, 1};
    glUniform4fv(uniforms[slotLightPosition], 1, lightPosition);
    glUniform4fv(uniforms[slotLightAmbient], 1, lightAmbient);
    glUniform4fv(uniforms[slotLightDiffuse], 1, lightDiffuse);
    glUniform4fv(uniforms[slotLightSpecular], 1, lightSpecular);
    glUniform4fv(uniforms[slotMaterialAmbient], 1, materialAmbient);
    glUniform4fv(uniforms[slotMaterialDiffuse], 1, materialDiffuse);
    glUniform4fv(uniforms[slotMaterialSpecular], 1, materialSpecular);
    glUniform1f(uniforms[slotMaterialShininess], 128);
    if (count > slotMap0)
        glUniform1i(uniforms[slotMap0], 0);  // texture unit 0
    if (count > slotCubemapMode)
        glUniform1i(uniforms[slotCubemapMode], cubemapMode);
}

// "<kind> Shader Log #<number>" and "GLSL Program Log #<number>": the titles of program number's
// logs.
void printProgramCompileLogs(GLuint vertexShader, GLuint fragmentShader, int number) {
    char title[32];
    std::snprintf(title, sizeof title, "Vertex Shader Log #%d", number);
    printCompileLog(vertexShader, title);
    std::snprintf(title, sizeof title, "Fragment Shader Log #%d", number);
    printCompileLog(fragmentShader, title);
}

// Creates, compiles and links program `number` (1..4), fills its location table and sets its
// start-up values. A program that did not link cannot be made current and has no uniforms, so
// its table is all -1 (what GL would answer) and no call is made that could only fail.
GLuint buildProgram(int number, const char* vertexSource, const char* fragmentSource, int* uniforms,
                    int count) {
    GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    GLuint program = glCreateProgram();
    Platform::shaderSource(vertexShader, vertexSource);
    Platform::shaderSource(fragmentShader, fragmentSource);
    glCompileShader(vertexShader);
    glCompileShader(fragmentShader);
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);

    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    programLinked[number - 1] = linked == GL_TRUE;
    if (programLinked[number - 1]) {
        glUseProgram(program);
        for (int i = 0; i < count; ++i)
            uniforms[i] = glGetUniformLocation(program, uniformNames[i]);
        setStartupUniforms(uniforms, count);
    } else {
        for (int i = 0; i < count; ++i)
            uniforms[i] = -1;
    }

    printProgramCompileLogs(vertexShader, fragmentShader, number);
    // Attached shaders live on with the program; deleting them now frees them with it.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return program;
}

}  // namespace

bool initGLSL() {
    const char* const vertexSources[programCount] = {vsSource1, vsSource2, vsSource3, vsSource4};
    const char* const fragmentSources[programCount] = {fsSource1, fsSource2, fsSource3, fsSource4};
    return initGLSL(vertexSources, fragmentSources);
}

bool initGLSL(const char* const vertexSources[programCount],
              const char* const fragmentSources[programCount]) {
    GLuint* const ids[programCount] = {&progId1, &progId2, &progId3, &progId4};
    int* const tables[programCount] = {uniform1, uniform2, uniform3, uniform4};
    const int counts[programCount] = {uniformCount1, uniformCount2, uniformCount3, uniformCount4};
    for (int i = 0; i < programCount; ++i) {
        glDeleteProgram(*ids[i]);  // a second call replaces the programs; 0 is ignored
        *ids[i] = buildProgram(i + 1, vertexSources[i], fragmentSources[i], tables[i], counts[i]);
    }
    glUseProgram(0);

    // Only the first failed program's link log is written.
    for (int i = 0; i < programCount; ++i) {
        if (programLinked[i])
            continue;
        char title[32];
        std::snprintf(title, sizeof title, "GLSL Program Log #%d", i + 1);
        printLinkLog(*ids[i], title);
        return false;
    }
    return true;
}
