// The keyboard and mouse callbacks: they change the shared state, and the next frame shows it.
#include "Platform.h"
#include "PlatformWindow.h"
// The GL header comes first: it provides the declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

#include "Application.h"

using cubesphere::Grid;

// The drawing mode is global GL state, so the overlay text is drawn in it too. Wireframe and
// points show the spheres' back halves: depth test and culling are off there.
void applyDrawMode() {
    switch (drawMode) {
        case 0:
            Platform::setPolygonMode(Platform::PolygonMode::fill);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            break;
        case 1:
            Platform::setPolygonMode(Platform::PolygonMode::line);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            break;
        default:
            Platform::setPolygonMode(Platform::PolygonMode::point);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            break;
    }
}

void reportState() {
    Platform::showState("level", subdivision);
    Platform::showState("drawing", drawMode);
    Platform::showState("cubemap", cubemapMode);
    Platform::showState("grid", int(grid), cubesphere::getGridName(grid));
    Platform::showState("area", areaColouring ? 1 : 0);
}

// A grid added to the library joins the cycle without a change here.
Grid nextGrid(Grid current) {
    bool afterCurrent = false;
    for (Grid candidate : cubesphere::allGrids) {
        if (afterCurrent)
            return candidate;
        afterCurrent = candidate == current;
    }
    return cubesphere::allGrids[0];
}

// Key codes name physical keys, not characters. Only presses act: holding a key acts once.
void keyCallback(GLFWwindow* sender, int key, int, int action, int) {
    if (action != GLFW_PRESS)
        return;
    switch (key) {
        case GLFW_KEY_ESCAPE:
            clearSharedMem();
            glfwSetWindowShouldClose(sender, GLFW_TRUE);
            break;
        case GLFW_KEY_SPACE:
            subdivision = (subdivision + 1) % 7;
            sphere.setSubdivision(subdivision);
            initVBO();
            break;
        case GLFW_KEY_G:
            grid = nextGrid(grid);
            sphere.setGrid(grid);
            initVBO();
            break;
        case GLFW_KEY_H:
            areaColouring = !areaColouring;
            break;
        case GLFW_KEY_D:
            drawMode = (drawMode + 1) % 3;
            applyDrawMode();
            break;
        case GLFW_KEY_M:
            ++cubemapMode;
            if (cubemapMode > 3)
                cubemapMode = 1;
            break;
        default:
            return;
    }
    reportState();
}

// Every button event re-reads the cursor, so a drag starts where its button went down: a left
// press after a right drag does not jump by the distance the right drag moved.
void mouseButtonCallback(GLFWwindow* sender, int button, int action, int) {
    Platform::getCursorPos(sender, &mouseX, &mouseY);
    if (button == GLFW_MOUSE_BUTTON_LEFT) {
        if (action == GLFW_PRESS)
            mouseLeftDown = true;
        if (action == GLFW_RELEASE)
            mouseLeftDown = false;
    } else if (button == GLFW_MOUSE_BUTTON_RIGHT) {
        if (action == GLFW_PRESS)
            mouseRightDown = true;
        if (action == GLFW_RELEASE)
            mouseRightDown = false;
    }
}

// One screen unit turns the spheres by one degree and moves the camera by 0.2. With both
// buttons held, the left branch has already moved mouseY to y, so the right branch sees no
// vertical movement and the distance stays.
void cursorPosCallback(GLFWwindow*, double x, double y) {
    if (mouseLeftDown) {
        cameraAngleY = float(cameraAngleY + (x - mouseX));
        cameraAngleX = float(cameraAngleX + (y - mouseY));
        mouseX = x;
        mouseY = y;
    }
    if (mouseRightDown) {
        cameraDistance = float(cameraDistance - (y - mouseY) * 0.2);
        mouseY = y;
    }
}
