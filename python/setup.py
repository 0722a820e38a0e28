"""The wheel holds a prebuilt extension module: it is a binary distribution
for this interpreter and platform, not a pure-Python one."""
from setuptools import setup
from setuptools.dist import Distribution


class PrebuiltExtension(Distribution):
    def has_ext_modules(self):
        return True


setup(distclass=PrebuiltExtension)
