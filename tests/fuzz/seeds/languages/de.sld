Language Code: de
Language: Deutsch
Region: Deutschland
Image URL: de.png
Natural Number Order: 1
Windows Font: Arial
Windows 7 Font: 
Windows 8 Font: 
Windows 8.1 Font: 
Windows 10 Font: 
Android Font: x
OSX Font: Arial
iOS Font: Arial
