// Finds the images in the table that the build generates (embedded/images.cpp).
#include "resources/ResourceTable.h"

extern const EmbeddedResource embeddedResources[];
extern const int embeddedResourceCount;

const EmbeddedResource* findResource(int id, int density)
{
    for (int i = 0; i < embeddedResourceCount; i++)
        if (embeddedResources[i].id == id && embeddedResources[i].density == density)
            return &embeddedResources[i];
    return nullptr;
}
